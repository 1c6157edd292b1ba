/*
 * Builds JSON text piece by piece and sends finished lines to a stream kept apart from ordinary
 * output. JsonWriter appends to one string; separate() runs before a value or key and decides on
 * the comma from a stack with one flag per open container, so begin and end calls must pair up and
 * a key must be followed by its value. After json_stream_open succeeds, lines go to a duplicate of
 * the original standard output, while the standard descriptor itself points at /dev/null.
 */
#include "output/json.h"

#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "base/settings.h"

namespace {

FILE* json_out = nullptr;

// Length of the UTF-8 sequence starting at p, 0 when it is not one.
int utf8_length(const unsigned char* p) {
    int n;
    unsigned min;
    unsigned cp;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
        min = 0x80;
        cp = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        min = 0x800;
        cp = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        min = 0x10000;
        cp = p[0] & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0; // also stops at the NUL
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // An encoding longer than needed falls below min: E0 82 A9 decodes to 0xA9, less than 0x800,
    // and is refused. Surrogates and values past U+10FFFF are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

} // namespace

void json_quote(std::string* out, const char* text) {
    out->push_back('"');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
            ++p;
        } else if (c == '\n') {
            out->append("\\n");
            ++p;
        } else if (c == '\t') {
            out->append("\\t");
            ++p;
        } else if (c < 0x20 || c == 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out->append(u);
            ++p;
        } else if (c < 0x80) {
            out->push_back(static_cast<char>(c));
            ++p;
        } else if (const int n = utf8_length(p); n > 0) {
            out->append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
        } else {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out->append(u);
            ++p;
        }
    }
    out->push_back('"');
}

// In an array of 1 and 2 the first value finds true and clears it, and the second finds false and
// writes the comma. A value after a key takes no comma, since the key has already separated the
// pair.
void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
}

void JsonWriter::begin_object() {
    separate();
    out_.push_back('{');
    first_.push_back(true);
}

void JsonWriter::end_object() {
    out_.push_back('}');
    first_.pop_back();
}

void JsonWriter::begin_array() {
    separate();
    out_.push_back('[');
    first_.push_back(true);
}

void JsonWriter::end_array() {
    out_.push_back(']');
    first_.pop_back();
}

void JsonWriter::key(const char* name) {
    separate();
    json_quote(&out_, name);
    out_.push_back(':');
    after_key_ = true;
}

void JsonWriter::str(const char* text) {
    separate();
    json_quote(&out_, text ? text : "");
}

void JsonWriter::num(long value) {
    separate();
    out_.append(std::to_string(value));
}

void JsonWriter::real(double value, int decimals) {
    separate();
    // JSON has no infinities or NaN.
    if (!std::isfinite(value)) {
        out_.append("null");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    out_.append(text);
}

void JsonWriter::boolean(bool value) {
    separate();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    separate();
    out_.append("null");
}

bool json_stream_open() {
    // Text still in the stdio buffer must leave before the descriptor is redirected, or it would
    // end up in /dev/null.
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    if (fd < 0) return false;
    json_out = fdopen(fd, "w");
    if (!json_out) {
        close(fd);
        return false;
    }
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return false;
    const bool ok = dup2(null_fd, STDOUT_FILENO) >= 0;
    close(null_fd);
    return ok;
}

void json_write_line(const std::string& object) {
    FILE* f = json_out ? json_out : stdout;
    std::fputs(object.c_str(), f);
    std::fputc('\n', f);
    // The two writes above may do no more than fill the buffer, so a full disk can first show up
    // in the flush.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        std::fprintf(stderr, "(%s:) cannot write the JSON output\n", prog_name);
        prog_exit(1);
    }
}
