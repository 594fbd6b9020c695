/* The floor of a run's cost: the same rotation and rewrite of DIZUR<TASK>.BAT with only the system
 * calls the job cannot do without (delete, rename, open, read one block, close, create, write the
 * line, write CR LF, close) and no failure handling beyond skipping a step. Built static. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { longest = 16366 };

static char line[longest + 1], head[longest + 1], out[2 * longest + 16];

static size_t replace_all(char *text, size_t length, const char *search, const char *by) {
  static char result[longest * 2];
  size_t search_length = strlen(search), by_length = strlen(by), kept = 0, at = 0;
  while (at < length) {
    if (at + search_length <= length && memcmp(text + at, search, search_length) == 0) {
      memcpy(result + kept, by, by_length);
      kept += by_length;
      at += search_length;
    } else {
      result[kept++] = text[at++];
    }
  }
  memcpy(text, result, kept);
  return kept;
}

static const char *find(const char *text, size_t length, size_t from, const char *pattern) {
  size_t pattern_length = strlen(pattern);
  for (size_t at = from; at + pattern_length <= length; ++at)
    if (memcmp(text + at, pattern, pattern_length) == 0) return text + at;
  return NULL;
}

int main(void) {
  const char *task = getenv("TASK");
  char batch[300], backup[300];
  size_t suffix = task ? strlen(task) : 0;
  if (suffix > 280) suffix = 0;
  memcpy(batch, "DIZUR", 5);
  memcpy(batch + 5, task, suffix);
  memcpy(batch + 5 + suffix, ".BAT", 5);
  memcpy(backup, batch, 5 + suffix);
  memcpy(backup + 5 + suffix, ".BAK", 5);

  unlink(backup);
  rename(batch, backup);
  size_t length = 0;
  int fd = open(backup, O_RDONLY);
  if (fd >= 0) {
    ssize_t got = read(fd, line, 128);
    if (got > 0) length = (size_t)got;
    close(fd);
  }
  char *end = memchr(line, '\r', length);
  if (end) length = (size_t)(end - line);

  length = replace_all(line, length, "ANONYMOUS", "PRIVATE");
  size_t head_length, tag_length;
  const char *tag;
  const char *date = find(line, length, 0, "_DATE_=");
  if (date) {
    size_t prefix = (size_t)(date - line), start = 0;
    while (prefix && start + prefix <= length && memcmp(line + start, line, prefix) == 0)
      start += prefix;
    const char *fields = line + start;
    size_t fields_length = length - start;
    const char *number = find(fields, fields_length, 0, "_NMBR_=");
    size_t tag_start = (number ? (size_t)(number - fields) : (size_t)-1) + 8;
    const char *tag_end = find(fields, fields_length, tag_start, "_");
    size_t stop = tag_end ? (size_t)(tag_end - fields) : fields_length;
    memcpy(head, line, prefix);
    head_length = prefix;
    tag = fields + tag_start;
    tag_length = stop > tag_start ? stop - tag_start : 0;
    while (tag_length && *tag == ' ') ++tag, --tag_length;
  } else {
    memcpy(head, line, length);
    head_length = replace_all(head, length, " N/A", "");
    tag = "P";
    tag_length = 1;
  }
  if (tag_length && tag[0] == 'P') tag = " PRIVATE", tag_length = 8;
  else if (tag_length && tag[0] == 'O') tag = " OUT_OF_AREA", tag_length = 12;
  memcpy(out, head, head_length);
  memcpy(out + head_length, tag, tag_length);
  size_t out_length = replace_all(out, head_length + tag_length, "  ", " ");

  fd = open(batch, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) {
    if (write(fd, out, out_length) < 0) {}
    if (write(fd, "\r\n", 2) < 0) {}
    close(fd);
  }
  return 0;
}
