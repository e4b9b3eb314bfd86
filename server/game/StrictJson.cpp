/*
 * Reads one JSON text in a single forward pass, by recursive descent, into a value that may still
 * hold an earlier result. Each grammar rule is a Reader method that moves the shared cursor p_ and
 * returns false on a syntax error, which ends the whole read. Bad text encoding merely sets a flag
 * and reading goes on, so a text with both faults is reported as malformed. Objects and arrays
 * already in the value are filled in place where they are small enough; two lists used as stacks
 * record which old members the text has named again.
 */
#include "server/game/StrictJson.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace service {

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const char* begin, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned min = 0, cp = 0;
        if (c >= 0xc2 && c <= 0xdf)
            more = 1, min = 0x80, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef)
            more = 2, min = 0x800, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4)
            more = 3, min = 0x10000, cp = c & 0x07;
        else
            return false;
        // A sequence takes more + 1 bytes, so this refuses one cut off by the end: E2 82 has 2
        // bytes left where more is 2.
        if (e - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with cp 3 and ends as 3 * 64 +
            // 0x29 = 0xE9.
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // Catches what the lead byte alone does not show: E0 80 80 gives 0, below its minimum
        // 0x800; ED A0 80 gives the surrogate D800; F4 90 80 80 gives 0x110000.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        p += more + 1;
    }
    return true;
}

// U+20AC falls in the three-byte range and becomes E2 82 AC. Surrogates are not refused here;
// string() has set notUtf8_ before it passes one in.
void appendUtf8(unsigned cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Just the four blanks JSON allows; anything else between tokens, a byte-order mark included,
// makes the text malformed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Objects and arrays up to this size that the value already holds are filled in place.
constexpr Json::ArrayIndex kReuseLimit = 64;

// A method for a value or string starts with p_ on its first character and leaves it just past the
// last one. After a false, p_ and the output are wherever the read stopped. A Reader serves one
// run, as neither p_ nor notUtf8_ is set back.
class Reader {
public:
    // held and seen: scratch lists, kept by the caller so that their storage is reused too.
    Reader(std::string_view text, int depthLimit, std::vector<const Json::Value*>& held,
           std::vector<const Json::Value*>& seen)
        : p_(text.data()), end_(text.data() + text.size()), depthLimit_(depthLimit), held_(held), seen_(seen) {}

    JsonRead run(Json::Value& out) {
        // A read that failed returned without cutting its entries off, so the lists can still hold
        // pointers from the last call.
        held_.clear();
        seen_.clear();
        skipSpace();
        // Only an object or an array is a whole body, as with jsoncpp's strict root.
        if (p_ == end_ || (*p_ != '{' && *p_ != '[')) return JsonRead::malformed;
        if (!value(out, 1)) return JsonRead::malformed;
        skipSpace();
        // Anything but blanks after the root, such as a second value, is refused.
        if (p_ != end_) return JsonRead::malformed;
        return notUtf8_ ? JsonRead::notUtf8 : JsonRead::ok;
    }

private:
    void skipSpace() {
        while (p_ != end_ && isSpace(*p_)) ++p_;
    }

    bool value(Json::Value& out, int depth) {
        // Scalars count as a level too: with a limit of 2, [[]] passes but [[1]] does not, since
        // the 1 stands at depth 3.
        if (depth > depthLimit_ || p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"':
                if (!string(text_)) return false;
                out = Json::Value(text_.data(), text_.data() + text_.size());
                return true;
            case 't':
                return literal("true", Json::Value(true), out);
            case 'f':
                return literal("false", Json::Value(false), out);
            case 'n':
                return literal("null", Json::Value(), out);
            default:
                // Any other character lands here as well; number() refuses what does not start
                // with a digit or a minus and a digit.
                return number(out);
        }
    }

    bool literal(std::string_view word, Json::Value v, Json::Value& out) {
        // The length is tested first so that the comparison stays inside the text. For truex this
        // succeeds, and the caller then refuses the x, where it wants a comma or a closing
        // bracket.
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        out = std::move(v);
        return true;
    }

    // A small object already in out keeps the members the text names again (their nodes, and
    // what they hold, are reused) and loses the others at its end. A member held before is told
    // from a repeat by the list of those read so far, a new one by the object's growth.
    bool object(Json::Value& out, int depth) {
        ++p_;  // '{'
        // Zero means nothing to reuse: out is no object, is empty or has more than kReuseLimit
        // members. The limit also bounds the linear searches through the lists below.
        const Json::ArrayIndex held = out.isObject() && out.size() <= kReuseLimit ? out.size() : 0;
        if (held == 0) out = Json::Value(Json::objectValue);
        // Both lists are shared by all open objects, so this object's entries are those from these
        // marks on. Indexes stay right when a list grows and moves its storage.
        const size_t heldFrom = held_.size(), seenFrom = seen_.size();
        // Addresses can stand for members because jsoncpp keeps them in a std::map, whose nodes
        // stay put when others are added.
        for (auto it = out.begin(); held > 0 && it != out.end(); ++it) held_.push_back(&*it);
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return endObject(out, heldFrom, seenFrom);
        }
        for (;;) {
            skipSpace();
            // Also refuses a trailing comma: after {"a":1, the loop comes back here and finds }
            // instead of a quote.
            if (p_ == end_ || *p_ != '"' || !string(text_)) return false;
            // out is ours to fill: find only lacks a non-const form.
            auto* member = held > 0 ? const_cast<Json::Value*>(out.find(text_.data(), text_.data() + text_.size()))
                                    : nullptr;
            // Say out held a and b, and the text names a, c, a. The first a is found and noted as
            // seen, c is new and makes out grow, and the second a is already in seen_, so the read
            // fails. A second c would be found but not be held, and would fail below because out
            // does not grow.
            if (member && isHeld(member, heldFrom)) {
                for (size_t i = seenFrom; i < seen_.size(); ++i)
                    if (seen_[i] == member) return false;  // a repeated name
                seen_.push_back(member);
            } else {
                const Json::ArrayIndex before = out.size();
                member = &out[text_];
                if (out.size() == before) return false;  // a repeated name
            }
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skipSpace();
            // A nested object cuts the lists back to its own marks before it returns true, so the
            // entries from seenFrom on are again this object's alone.
            if (!value(*member, depth + 1)) return false;
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return endObject(out, heldFrom, seenFrom);
            }
            if (*p_++ != ',') return false;
        }
    }

    bool isHeld(const Json::Value* member, size_t heldFrom) const {
        for (size_t i = heldFrom; i < held_.size(); ++i)
            if (held_[i] == member) return true;
        return false;
    }

    // Drops the members held before that the text did not name again.
    bool endObject(Json::Value& out, size_t heldFrom, size_t seenFrom) {
        // seen_ gets a held member at most once, so fewer seen than held means that some were not
        // named. With a, b and c held and a and c read, 3 > 2 and b has to go.
        if (held_.size() - heldFrom > seen_.size() - seenFrom) {
            std::vector<const Json::Value*> unread;
            for (size_t h = heldFrom; h < held_.size(); ++h) {
                bool read = false;
                for (size_t i = seenFrom; i < seen_.size() && !read; ++i) read = seen_[i] == held_[h];
                if (!read) unread.push_back(held_[h]);
            }
            // Names are copied first and removed afterwards: removing a member inside the loop
            // would invalidate the iterator, and the name it gives points into the member's own
            // storage.
            std::vector<std::string> gone;
            for (auto it = out.begin(); it != out.end() && gone.size() < unread.size(); ++it)
                if (std::find(unread.begin(), unread.end(), &*it) != unread.end()) {
                    const char* nameEnd = nullptr;
                    const char* name = it.memberName(&nameEnd);
                    gone.emplace_back(name, nameEnd);
                }
            for (const std::string& name : gone) out.removeMember(name);
        }
        // Must happen on every successful end, or the enclosing object would take these entries
        // for its own.
        held_.resize(heldFrom);
        seen_.resize(seenFrom);
        return true;
    }

    bool array(Json::Value& out, int depth) {
        ++p_;  // '['
        const Json::ArrayIndex held = out.isArray() && out.size() <= kReuseLimit ? out.size() : 0;
        if (held == 0) out = Json::Value(Json::arrayValue);
        Json::ArrayIndex n = 0;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            if (held > 0) out.resize(0);
            return true;
        }
        for (;;) {
            skipSpace();
            // With 2 elements held and 3 in the text, indexes 0 and 1 are overwritten and the
            // third is appended. After a trailing comma value() meets the ] and fails.
            Json::Value& element = n < held ? out[n] : out.append(Json::Value());
            ++n;
            if (!value(element, depth + 1)) return false;
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                // Drops what is left of a longer earlier array: 5 held and 3 read leaves 3.
                if (n < held) out.resize(n);
                return true;
            }
            if (*p_++ != ',') return false;
        }
    }

    // Takes exactly four digits of either case, the first being the highest, and leaves p_ after
    // them.
    bool hex4(unsigned& cp) {
        if (end_ - p_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            cp <<= 4;
            if (c >= '0' && c <= '9')
                cp |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                cp |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                cp |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Raw bytes of a string between escapes.
    void take(const char* from, const char* to, std::string& s) {
        // Checking run by run misses nothing: runs end at a quote or a backslash, ASCII bytes that
        // cannot be part of a multi-byte sequence, so one split there is invalid anyway.
        if (!validUtf8(from, to)) notUtf8_ = true;
        s.append(from, to);
    }

    // run marks the start of bytes not yet copied. They are flushed at each backslash and at the
    // closing quote, so plain stretches are appended whole and not byte by byte.
    bool string(std::string& s) {
        ++p_;  // '"'
        s.clear();
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                take(run, p_, s);
                ++p_;
                return true;
            }
            // A raw control character, a line break for instance, has to be written as an escape.
            if (c < 0x20) return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            take(run, p_, s);
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"':
                    s += '"';
                    break;
                case '\\':
                    s += '\\';
                    break;
                case '/':
                    s += '/';
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xd800 && cp <= 0xdbff && end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
                        p_ += 2;
                        unsigned low = 0;
                        if (!hex4(low)) return false;
                        if (low >= 0xdc00 && low <= 0xdfff)
                            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                        else
                            notUtf8_ = true;
                    } else if (cp >= 0xd800 && cp <= 0xdfff) {
                        notUtf8_ = true;  // half a pair
                    }
                    appendUtf8(cp, s);
                    break;
                }
                default:
                    return false;
            }
            run = p_;
        }
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(Json::Value& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !isDigit(*p_)) return false;
        // A leading zero stands alone: for 012 the number ends after the 0, and the caller refuses
        // the 1.
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && isDigit(*p_)) ++p_;
        const char* integralEnd = p_;
        bool real = false;
        if (p_ != end_ && *p_ == '.') {
            // A fraction or an exponent makes a double even of a whole value, so 1.0 and 1e0 stay
            // distinct from 1 in the type.
            real = true;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            real = true;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (!real) {
            // Typed as jsoncpp types them: negative ones signed, the rest signed up to the largest
            // signed value and unsigned beyond; past 64 bits they become doubles.
            uint64_t magnitude = 0;
            // Skips the minus, which from_chars does not take for an unsigned type.
            const char* digits = start + (negative ? 1 : 0);
            const auto [ptr, ec] = std::from_chars(digits, integralEnd, magnitude);
            const uint64_t signedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            if (ec == std::errc() && ptr == integralEnd) {
                if (!negative && magnitude <= signedMax) {
                    out = Json::Value(static_cast<Json::Int64>(magnitude));
                    return true;
                }
                if (!negative) {
                    out = Json::Value(static_cast<Json::UInt64>(magnitude));
                    return true;
                }
                // signedMax + 1 is 9223372036854775808, the size of the smallest int64_t. It does
                // not fit as a positive int64_t to be negated, so the minimum is given directly.
                // One further down goes on to the double below.
                if (magnitude <= signedMax + 1) {
                    out = Json::Value(magnitude == signedMax + 1 ? std::numeric_limits<int64_t>::min()
                                                                 : -static_cast<int64_t>(magnitude));
                    return true;
                }
            }
        }
        double d = 0;
        const auto [ptr, ec] = std::from_chars(start, p_, d);
        // Beyond a double's range is not a number the service can take.
        if (ec != std::errc() || ptr != p_) return false;
        out = Json::Value(d);
        return true;
    }

    const char* p_;
    const char* const end_;
    const int depthLimit_;
    // Once set it stays set; run() looks at it after the syntax has passed.
    bool notUtf8_ = false;
    std::string text_;  // the string being read; reused, as a member name is used before the next is read
    std::vector<const Json::Value*>& held_;  // members the objects being read held before, innermost last
    std::vector<const Json::Value*>& seen_;  // of those, the ones read again so far
};

}  // namespace

JsonRead readStrictJson(std::string_view text, Json::Value& out, int depthLimit) {
    // One pair per thread, so threads do not share them and their storage carries over between
    // calls. On any result but ok, out may be partly filled.
    thread_local std::vector<const Json::Value*> held, seen;
    return Reader(text, depthLimit, held, seen).run(out);
}

}  // namespace service
