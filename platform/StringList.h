// An ordered list of text lines, used for statement texts and for the
// "name=value" parameter lists of the database components.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void Delete(std::size_t index) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  std::size_t Count() const { return lines_.size(); }
  const std::string& operator[](std::size_t index) const { return lines_[index]; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // The lines joined by the platform's line break.
  std::string Text() const;

  // "name=value" access. Names are compared without regard to ASCII case.
  // A line without "=" is a name with an empty value.
  static std::string_view NameOf(std::string_view line);
  static std::string_view ValueOf(std::string_view line);
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // Replaces the value of the first line with that name in place, or appends
  // "name=value"; an empty value deletes the line and appends nothing.
  void SetValue(std::string_view name, std::string_view value);

 private:
  std::vector<std::string> lines_;
};

bool SameText(std::string_view a, std::string_view b);
