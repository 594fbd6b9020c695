/* The floor of a run's cost: the I/O the job cannot do without and nothing else. It rotates
 * DIZUR<TASK>.BAT to DIZUR<TASK>.BAK, reads the first line of the backup in 128-byte blocks up to
 * its CR or 16384 bytes, as the job reads, and writes that line back as the new batch file with
 * CR LF. A step that fails is skipped. Built static. With --turn it also takes the node's turn as
 * cidfilter does, by making the lock folder DIZUR<TASK>.LCK first and removing it last. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block_size = 128, most_read = 16384 };

static char line[most_read];

int main(int argc, char** argv) {
  const char* task = getenv("TASK");
  const int takes_turn = argc > 1 && strcmp(argv[1], "--turn") == 0;
  char batch[300], backup[300], lock[300];
  size_t suffix = task ? strlen(task) : 0;
  if (suffix > 280) suffix = 0;
  memcpy(batch, "DIZUR", 5);
  if (suffix) memcpy(batch + 5, task, suffix);
  memcpy(batch + 5 + suffix, ".BAT", 5);
  memcpy(backup, batch, 5 + suffix);
  memcpy(backup + 5 + suffix, ".BAK", 5);
  memcpy(lock, batch, 5 + suffix);
  memcpy(lock + 5 + suffix, ".LCK", 5);

  if (takes_turn) mkdir(lock, 0755);

  unlink(backup);
  rename(batch, backup);
  size_t length = 0;
  int fd = open(backup, O_RDONLY);
  if (fd >= 0) {
    for (;;) {
      ssize_t got = read(fd, line + length, block_size);
      if (got <= 0) break;
      char* end = memchr(line + length, '\r', (size_t)got);
      if (end) {
        length = (size_t)(end - line);
        break;
      }
      length += (size_t)got;
      if (length + block_size > most_read) break;
    }
    close(fd);
  }

  fd = open(batch, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) {
    if (write(fd, line, length) < 0) {
    }
    if (write(fd, "\r\n", 2) < 0) {
    }
    close(fd);
  }
  if (takes_turn) rmdir(lock);
  return 0;
}
