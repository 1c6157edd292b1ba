// A small strict JSON reader for the tests (RFC 8259: one value, no
// trailing commas, no comments, strings in UTF-8 with the standard escapes,
// numbers without leading zeros or a lone sign), reading into a plain tree
// so that tests can look at the members.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jc {

// A tagged node: kind says which of the fields below it holds the value, and the others keep their
// defaults. A node that is no object has an empty obj, so get and has can be called on it and find
// nothing.
struct Value {
    enum Kind { NUL, BOOL, NUM, STR, ARR, OBJ } kind = NUL;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Value> arr;
    std::vector<std::pair<std::string, Value>> obj; // in the order written

    // The member of an object, or null when there is none.
    const Value* get(const std::string& name) const {
        for (const auto& [k, v] : obj)
            if (k == name) return &v;
        return nullptr;
    }
    bool has(const std::string& name) const { return get(name) != nullptr; }
    // Gives an empty string for a missing member, for one of another kind and for a real empty
    // string alike; use get or has to tell them apart.
    std::string str(const std::string& name) const {
        const Value* v = get(name);
        return v && v->kind == STR ? v->s : std::string();
    }
};

// A recursive descent parser over one cursor, p_. Each rule starts with p_ on the first character
// of its item and, on success, leaves it just behind the last one. The text is held by reference
// and must outlive the reader; cursor and message are not reset, so a reader serves for one parse.
class Reader {
public:
    explicit Reader(const std::string& text) : t_(text) {}

    // The whole text as one value; false with a message naming the place.
    bool parse(Value* out, std::string* error) {
        ws();
        // When this fails, out may already hold the part that was read before the error.
        if (!value(out, 0)) return fail(error);
        ws();
        if (p_ != t_.size()) {
            err_ = "text after the value";
            return fail(error);
        }
        return true;
    }

private:
    const std::string& t_;
    size_t p_ = 0;
    std::string err_;

    bool fail(std::string* error) {
        if (error) *error = err_ + " at offset " + std::to_string(p_);
        return false;
    }
    bool bad(const char* why) {
        // The first message wins, so the innermost reason survives while the callers unwind. After
        // a good high surrogate, a second escape with a wrong digit reports the bad escape,
        // although string() then calls bad with "lone surrogate".
        if (err_.empty()) err_ = why;
        return false;
    }
    void ws() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    bool lit(const char* word) {
        const std::string w(word);
        // Only the word itself is compared: "truex" passes here and is refused by the caller,
        // which finds an x where the value should have ended.
        if (t_.compare(p_, w.size(), w) != 0) return bad("bad literal");
        p_ += w.size();
        return true;
    }

    bool value(Value* v, int depth) {
        // Bounds the recursion. The outermost value has depth 0, so 201 nested arrays are accepted
        // and the 202nd is refused.
        if (depth > 200) return bad("nested too deep");
        if (p_ >= t_.size()) return bad("missing value");
        switch (t_[p_]) {
        case '{': return object(v, depth);
        case '[': return array(v, depth);
        case '"': v->kind = Value::STR; return string(&v->s);
        case 't': v->kind = Value::BOOL; v->b = true; return lit("true");
        case 'f': v->kind = Value::BOOL; v->b = false; return lit("false");
        case 'n': v->kind = Value::NUL; return lit("null");
        // Whatever starts no other kind is tried as a number, so 'x' and NaN end there with "bad
        // value".
        default: v->kind = Value::NUM; return number(&v->n);
        }
    }

    bool object(Value* v, int depth) {
        v->kind = Value::OBJ;
        ++p_;
        ws();
        // The empty object is taken here because each round of the loop insists on a member name.
        // That also refuses {"a":1,}: after the comma the loop meets a brace instead of a quote.
        if (p_ < t_.size() && t_[p_] == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            std::string key;
            if (p_ >= t_.size() || t_[p_] != '"') return bad("member name expected");
            if (!string(&key)) return false;
            for (const auto& m : v->obj)
                if (m.first == key) return bad("duplicate member");
            ws();
            if (p_ >= t_.size() || t_[p_] != ':') return bad("':' expected");
            ++p_;
            ws();
            Value item;
            if (!value(&item, depth + 1)) return false;
            v->obj.emplace_back(key, std::move(item));
            ws();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == '}') {
                ++p_;
                return true;
            }
            return bad("',' or '}' expected");
        }
    }

    bool array(Value* v, int depth) {
        v->kind = Value::ARR;
        ++p_;
        ws();
        if (p_ < t_.size() && t_[p_] == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            ws();
            Value item;
            // After a comma a value is required, so in [1,] the closing bracket reaches number()
            // and fails as "bad value".
            if (!value(&item, depth + 1)) return false;
            v->arr.push_back(std::move(item));
            ws();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return true;
            }
            return bad("',' or ']' expected");
        }
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Encodes one code point in the shortest form: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes
    // C3 A9. The caller has to keep surrogates out, as they are not checked here.
    static void put_utf8(std::string* s, unsigned cp) {
        if (cp < 0x80) {
            s->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            s->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool u4(unsigned* cp) {
        if (p_ + 4 > t_.size()) return bad("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(t_[p_ + i]);
            if (h < 0) return bad("bad \\u escape");
            v = v * 16 + static_cast<unsigned>(h);
        }
        p_ += 4;
        *cp = v;
        return true;
    }

    // A UTF-8 sequence in the raw text, checked for shortest form.
    bool raw_utf8(std::string* s) {
        const unsigned char c = static_cast<unsigned char>(t_[p_]);
        int n;
        unsigned cp, min;
        // Lead bytes 80 to BF are continuation bytes, C0 and C1 could only start overlong forms,
        // and F5 upwards would exceed 10FFFF, so none of them has a branch.
        if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; min = 0x10000; }
        else return bad("invalid UTF-8");
        if (p_ + static_cast<size_t>(n) > t_.size()) return bad("invalid UTF-8");
        for (int i = 1; i < n; ++i) {
            const unsigned char d = static_cast<unsigned char>(t_[p_ + static_cast<size_t>(i)]);
            if ((d & 0xC0) != 0x80) return bad("invalid UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below its
        // minimum of 0x800, and ED A0 80 decodes to the surrogate D800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad("invalid UTF-8");
        s->append(t_, p_, static_cast<size_t>(n));
        p_ += static_cast<size_t>(n);
        return true;
    }

    bool string(std::string* s) {
        ++p_; // the opening quote
        for (;;) {
            if (p_ >= t_.size()) return bad("unterminated string");
            const unsigned char c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return bad("control character in string");
            if (c >= 0x80) {
                if (!raw_utf8(s)) return false;
                continue;
            }
            if (c != '\\') {
                s->push_back(static_cast<char>(c));
                ++p_;
                continue;
            }
            if (++p_ >= t_.size()) return bad("unterminated escape");
            // The cursor now stands behind the escape letter, which is where u4 expects its first
            // digit.
            const char e = t_[p_++];
            switch (e) {
            case '"': s->push_back('"'); break;
            case '\\': s->push_back('\\'); break;
            case '/': s->push_back('/'); break;
            case 'b': s->push_back('\b'); break;
            case 'f': s->push_back('\f'); break;
            case 'n': s->push_back('\n'); break;
            case 'r': s->push_back('\r'); break;
            case 't': s->push_back('\t'); break;
            case 'u': {
                unsigned cp;
                if (!u4(&cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low;
                    if (t_.compare(p_, 2, "\\u") != 0) return bad("lone surrogate");
                    p_ += 2;
                    if (!u4(&low) || low < 0xDC00 || low > 0xDFFF) return bad("lone surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return bad("lone surrogate");
                }
                put_utf8(s, cp);
                break;
            }
            default: return bad("bad escape");
            }
        }
    }

    bool digits() {
        const size_t start = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        return p_ > start;
    }

    // Walks the JSON grammar by hand first, because std::stod also takes forms that JSON forbids,
    // such as hexadecimal, "inf" or a leading plus.
    bool number(double* n) {
        const size_t start = p_;
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        // A leading zero ends the integer part. In [01] the number is 0, and array() then fails on
        // the 1.
        if (p_ < t_.size() && t_[p_] == '0') {
            ++p_;
        } else if (!digits()) {
            return bad("bad value");
        }
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digits()) return bad("digits expected after '.'");
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!digits()) return bad("digits expected in exponent");
        }
        *n = std::stod(t_.substr(start, p_ - start));
        return true;
    }
};

// Parses text; an empty error string on success.
inline std::string parse(const std::string& text, Value* out) {
    std::string error;
    Value v;
    // With a null out the tree goes into a local value, for callers that only ask whether the text
    // is valid.
    if (!Reader(text).parse(out ? out : &v, &error)) return error;
    return "";
}

} // namespace jc
