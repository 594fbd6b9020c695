#pragma once

// Reads back what the reports write, for the tests: JSON values, with each character of a string
// taken as the byte of its number.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cid::testing {

// `kind` tells which one of the other fields holds the value; the rest keep their defaults.
struct Json {
  enum class Kind { null, number, text, array, object };
  Kind kind = Kind::null;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  bool is_null() const { return kind == Kind::null; }
  // A member; a null value for a member the object lacks (and a test failure).
  const Json& operator[](const std::string& key) const {
    // Static, because a reference to it is returned. Its kind is null and it has no members, so a
    // chained lookup goes on without harm and adds a failure per key.
    static const Json missing;
    const auto found = members.find(key);
    EXPECT_NE(found, members.end()) << "no member " << key;
    return found == members.end() ? missing : found->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view json) : json_(json) {}

  Json value() {
    Json read;
    skip_blanks();
    if (at_ >= json_.size()) return fail("the text ends early");
    const char c = json_[at_];
    if (c == 'n' && json_.substr(at_, 4) == "null") {
      at_ += 4;
    } else if (json_.substr(at_, 4) == "true" || json_.substr(at_, 5) == "false") {
      // A truth value, as the number 1 or 0.
      read.kind = Json::Kind::number;
      read.number = c == 't' ? 1 : 0;
      at_ += c == 't' ? 4 : 5;
    } else if (c == '"') {
      read.kind = Json::Kind::text;
      read.text = string();
    } else if (c == '[') {
      read.kind = Json::Kind::array;
      ++at_;
      while (!next_is(']')) {
        read.items.push_back(value());
        if (failed_) break;
        next_is(',');
      }
    } else if (c == '{') {
      read.kind = Json::Kind::object;
      ++at_;
      while (!next_is('}')) {
        skip_blanks();
        const std::string key = string();
        if (failed_ || !next_is(':')) return fail("no ':' after a key");
        read.members[key] = value();
        if (failed_) break;
        next_is(',');
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      read.kind = Json::Kind::number;
      std::size_t used = 0;
      read.number = std::stoll(std::string(json_.substr(at_, 24)), &used);
      at_ += used;
    } else {
      return fail("no value");
    }
    return read;
  }

  // The whole text as one value, with nothing after it but blanks.
  static Json parse(std::string_view json) {
    JsonReader reader(json);
    Json read = reader.value();
    reader.skip_blanks();
    EXPECT_EQ(reader.at_, json.size()) << "more after the value: " << json;
    return read;
  }

 private:
  // The message is built before `at_` moves to the end, so it still shows where the trouble was.
  Json fail(const char* what) {
    ADD_FAILURE() << what << " at " << at_ << " in " << json_;
    failed_ = true;
    at_ = json_.size();
    return {};
  }
  void skip_blanks() {
    while (at_ < json_.size() && (json_[at_] == ' ' || json_[at_] == '\n')) ++at_;
  }
  // Steps over `c` if it comes next after blanks. Also true after a failure or at the end of the
  // text, so callers that need to tell the cases apart look at `failed_`.
  bool next_is(char c) {
    skip_blanks();
    if (at_ < json_.size() && json_[at_] == c) {
      ++at_;
      return true;
    }
    if (at_ >= json_.size()) failed_ = true;
    return failed_;
  }
  std::string string() {
    std::string bytes;
    if (at_ >= json_.size() || json_[at_] != '"') {
      fail("no string");
      return bytes;
    }
    for (++at_; at_ < json_.size() && json_[at_] != '"'; ++at_) {
      if (json_[at_] != '\\') {
        bytes += json_[at_];
      } else if (json_[++at_] == 'u') {
        const unsigned long code = std::stoul(std::string(json_.substr(at_ + 1, 4)), nullptr, 16);
        EXPECT_LE(code, 0xFFu) << "a character above 0xFF";
        bytes += static_cast<char>(code);
        at_ += 4;
      } else {
        EXPECT_TRUE(json_[at_] == '"' || json_[at_] == '\\') << "an escape not written";
        bytes += json_[at_];
      }
    }
    ++at_;
    return bytes;
  }

  std::string_view json_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace cid::testing
