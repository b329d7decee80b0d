// The plain JSON writer of the benchmarks' plain programs: text appended to one std::string, commas
// tracked by a small stack, no tree of values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plainjson {

// Every key and value first goes through comma(), which settles whether a separator is due, and
// then appends its own text to out. The caller supplies the structure by call order: inside an
// object each value follows key() or comes through member(), and each begin call is paired with
// its end call.
class Writer {
public:
    std::string out;

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name)
    {
        comma();
        quoted(name);
        out += ':';
        m_afterKey = true;
    }
    void string(std::string_view text)
    {
        comma();
        quoted(text);
    }
    void boolean(bool value)
    {
        comma();
        out += value ? "true" : "false";
    }
    void integer(int64_t value)
    {
        comma();
        out += std::to_string(value);
    }
    /// A number already in its JSON form.
    void raw(std::string_view literal)
    {
        comma();
        out += literal;
    }
    template <typename V> void member(std::string_view name, const V& value)
    {
        key(name);
        // bool is tested first because it is an integral type too and would otherwise be written
        // as 1 or 0.
        if constexpr (std::is_same_v<V, bool>)
            boolean(value);
        else if constexpr (std::is_integral_v<V>)
            integer(value);
        else
            string(value);
    }

private:
    void open(char c)
    {
        // The separator belongs to the enclosing level, so it is settled before the new level is
        // pushed.
        comma();
        out += c;
        m_first.push_back(true);
    }
    void close(char c)
    {
        out += c;
        m_first.pop_back();
    }
    // For {"a":1,"b":2}, "a" finds true and only clears it, 1 uses up m_afterKey, and "b" finds
    // false and gets the comma.
    void comma()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_first.empty())
            return;
        if (!m_first.back())
            out += ',';
        m_first.back() = false;
    }
    void quoted(std::string_view text)
    {
        out += '"';
        for (const char c : text) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is
                // signed and be escaped too.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                    out += escaped;
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    }

    // One entry per open container, innermost last, true until its first element.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

} // namespace plainjson
