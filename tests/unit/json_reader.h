// A JSON reader of the tests' own, for what status --json prints: a test compares the values it
// reads, so that neither the order of the keys nor the spacing matters, and every value does.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class Json {
 public:
  // kMissing: what a key that is not there, an index past the end, or text that does not parse
  // reads as; it equals no value, so a test that reads it fails where it reads it.
  enum class Kind { kMissing, kNull, kBool, kNumber, kString, kArray, kObject };

  Json() = default;
  static Json Null() { return Of(Kind::kNull); }
  static Json Bool(bool value) { return Of(Kind::kBool, value); }
  static Json Number(double value) { return Of(Kind::kNumber, false, value); }
  static Json String(const std::string& utf8) { return Of(Kind::kString, false, 0, utf8); }

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool boolean() const { return boolean_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }  // a string's value, decoded, in UTF-8
  std::size_t size() const { return kind_ == Kind::kObject ? fields_.size() : items_.size(); }
  const std::map<std::string, Json>& fields() const { return fields_; }
  // The same object without the field `key`.
  Json Without(const std::string& key) const {
    Json less = *this;
    less.fields_.erase(key);
    return less;
  }

  const Json& operator[](const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? Missing() : found->second;
  }
  const Json& operator[](const char* key) const { return (*this)[std::string(key)]; }
  const Json& operator[](std::size_t index) const {
    return index < items_.size() ? items_[index] : Missing();
  }
  // An int of its own, so that [0] is an index and not a null key.
  const Json& operator[](int index) const {
    return index < 0 ? Missing() : (*this)[static_cast<std::size_t>(index)];
  }

  // The same value: the same fields, whatever their order; a missing value equals nothing.
  bool operator==(const Json& other) const {
    return kind_ != Kind::kMissing && kind_ == other.kind_ && boolean_ == other.boolean_ &&
           number_ == other.number_ && text_ == other.text_ && items_ == other.items_ &&
           fields_ == other.fields_;
  }
  bool operator!=(const Json& other) const { return !(*this == other); }

  // Compact, keys sorted: for a failure's message.
  friend std::ostream& operator<<(std::ostream& out, const Json& value) {
    switch (value.kind_) {
      case Kind::kMissing:
        return out << "(missing)";
      case Kind::kNull:
        return out << "null";
      case Kind::kBool:
        return out << (value.boolean_ ? "true" : "false");
      case Kind::kNumber:
        return out << value.number_;
      case Kind::kString:
        return out << '"' << value.text_ << '"';
      case Kind::kArray:
        out << '[';
        for (std::size_t i = 0; i < value.items_.size(); ++i) {
          out << (i ? ", " : "") << value.items_[i];
        }
        return out << ']';
      case Kind::kObject: {
        out << '{';
        const char* comma = "";
        for (const auto& field : value.fields_) {
          out << comma << '"' << field.first << "\": " << field.second;
          comma = ", ";
        }
        return out << '}';
      }
    }
    return out;
  }

 private:
  static Json Of(Kind kind, bool truth = false, double number = 0, std::string text = {}) {
    Json value;
    value.kind_ = kind;
    value.boolean_ = truth;
    value.number_ = number;
    value.text_ = std::move(text);
    return value;
  }
  static const Json& Missing() {
    static const Json missing;
    return missing;
  }

  Kind kind_ = Kind::kMissing;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::map<std::string, Json> fields_;

  friend class JsonParser;
};

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}

  Json Whole() {
    Json value = Value();
    Blanks();
    if (ok_ && at_ != text_.size()) Fail("text after the value");
    return ok_ ? value : Json();
  }

 private:
  Json Value() {
    Blanks();
    if (!ok_ || at_ == text_.size()) return Fail("no value");
    const char c = text_[at_];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') return Json::String(String());
    if (Word("true")) return Json::Bool(true);
    if (Word("false")) return Json::Bool(false);
    if (Word("null")) return Json::Null();
    return Number();
  }

  Json Object() {
    Json object = Json::Of(Json::Kind::kObject);
    ++at_;
    if (Take('}')) return object;
    do {
      Blanks();
      if (!Peek('"')) return Fail("a key");
      const std::string key = String();
      if (object.fields_.count(key) != 0) return Fail("a key twice");
      if (!Take(':')) return Fail("':'");
      object.fields_[key] = Value();
    } while (ok_ && Take(','));
    return Take('}') ? object : Fail("',' or '}'");
  }

  Json Array() {
    Json array = Json::Of(Json::Kind::kArray);
    ++at_;
    if (Take(']')) return array;
    do {
      array.items_.push_back(Value());
    } while (ok_ && Take(','));
    return Take(']') ? array : Fail("',' or ']'");
  }

  // A string's value in UTF-8; \u escapes of a surrogate pair make one code point, and half of a
  // pair alone is not JSON that every reader takes.
  std::string String() {
    std::string value;
    for (++at_; ok_ && at_ < text_.size() && text_[at_] != '"'; ++at_) {
      const char c = text_[at_];
      if (static_cast<unsigned char>(c) < 0x20) return FailText("a control character unescaped");
      if (c != '\\') {
        value += c;
        continue;
      }
      if (++at_ == text_.size()) break;
      const char e = text_[at_];
      const char* const plain = "\"\\/bfnrt";
      const char* const meant = "\"\\/\b\f\n\r\t";
      const std::string::size_type which = std::string(plain).find(e);
      if (which != std::string::npos) {
        value += meant[which];
        continue;
      }
      if (e != 'u') return FailText("an escape");
      std::uint32_t point = Hex4();
      if (point >= 0xDC00 && point <= 0xDFFF) return FailText("half of a surrogate pair");
      if (point >= 0xD800 && point <= 0xDBFF) {
        if (text_.compare(at_ + 1, 2, "\\u") != 0) return FailText("half of a surrogate pair");
        at_ += 2;
        const std::uint32_t low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF) return FailText("half of a surrogate pair");
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
      }
      Utf8(point, value);
    }
    if (!Take('"')) Fail("the string's end");
    return value;
  }

  // The four hex digits after "\u"; `at_` is left on the last of them.
  std::uint32_t Hex4() {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = ++at_ < text_.size() ? text_[at_] : '\0';
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) {
        Fail("four hex digits");
        return 0;
      }
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
  }

  static void Utf8(std::uint32_t point, std::string& out) {
    const auto put = [&out](std::uint32_t unit) { out += static_cast<char>(unit); };
    if (point < 0x80) {
      put(point);
    } else if (point < 0x800) {
      put(0xC0 | point >> 6), put(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      put(0xE0 | point >> 12), put(0x80 | (point >> 6 & 0x3F)), put(0x80 | (point & 0x3F));
    } else {
      put(0xF0 | point >> 18), put(0x80 | (point >> 12 & 0x3F));
      put(0x80 | (point >> 6 & 0x3F)), put(0x80 | (point & 0x3F));
    }
  }

  // JSON's grammar of a number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  Json Number() {
    const std::size_t start = at_;
    const auto digits = [this] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (Peek('-')) ++at_;
    const bool zero = Peek('0');
    const std::size_t whole = digits();
    if (whole == 0 || (zero && whole > 1)) return Fail("a value");
    if (Peek('.') && (++at_, digits() == 0)) return Fail("digits after '.'");
    if (Peek('e') || Peek('E')) {
      ++at_;
      if (Peek('+') || Peek('-')) ++at_;
      if (digits() == 0) return Fail("an exponent");
    }
    return Json::Number(std::stod(text_.substr(start, at_ - start)));
  }

  bool Word(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  void Blanks() {
    while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos) {
      ++at_;
    }
  }
  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool Take(char c) {
    Blanks();
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }
  Json Fail(const char* expected) {
    if (ok_) ADD_FAILURE() << "not JSON: " << expected << " expected at " << at_ << " of " << text_;
    ok_ = false;
    return Json();
  }

  std::string FailText(const char* expected) {
    Fail(expected);
    return {};
  }

  const std::string& text_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The one value that `text` holds, with nothing but blanks after it; kMissing, and a failure of
// the test that names where, if it is not JSON.
inline Json ParsedJson(const std::string& text) { return JsonParser(text).Whole(); }
