// JSON text: a writer that builds one value in a string, and the stream of
// the JSON Lines output of option -J.
#pragma once

#include <string>
#include <vector>

class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the open object.
    void key(const char* name);
    void str(const char* text);
    void str(const std::string& text) { str(text.c_str()); }
    void num(long value);
    void real(double value, int decimals);
    void boolean(bool value);
    void null();
    const std::string& text() const { return out_; }

private:
    void separate();
    std::string out_;
    std::vector<bool> first_; // per open container: no member written yet
    bool after_key_ = false;
};

// Appends text as a JSON string literal. Bytes that do not form UTF-8 are
// taken as Latin-1 (the letters of older job files) and written as \u00XX.
void json_quote(std::string* out, const char* text);

// Makes standard output the JSON stream: the descriptor is kept for the
// objects, and whatever else the program prints to standard output from now
// on goes to /dev/null. False when the descriptors cannot be set up.
bool json_stream_open();
// Writes one object as a line and flushes it; a failed write ends the
// program with a message and status 1.
void json_write_line(const std::string& object);
