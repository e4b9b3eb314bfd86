// The console's 奖品 page: the prize and goods catalogue edited while the service runs, and the
// pictures it shows uploaded into the pictures directory. A change is checked whole before anything
// is written; it is saved with its audit row in one transaction and the game takes it at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/console/Console.h"
#include "server/console/ConsoleForms.h"
#include "server/console/Operators.h"
#include "server/game/Request.h"
#include "server/ops/Log.h"

namespace service {

namespace {

// Ids end up in an int (savePrize casts them), and 2000000000 still fits a 32-bit one, whose
// largest value is 2147483647.
constexpr int64_t kMaxId = 2000000000;
constexpr int64_t kMaxEggs = 100000000;
constexpr int64_t kMaxStock = 1000000;
// Caps the price of goods of type 1, which are priced in 元; the price of other goods is in 彩蛋 and
// goes up to kMaxEggs.
constexpr int64_t kMaxYuan = 100000;
// Counted in characters, not bytes, so a name of 40 Chinese characters is allowed although it
// takes 120 bytes in UTF-8.
constexpr size_t kNameChars = 40;
constexpr size_t kDetailChars = 500;
constexpr size_t kListedPictures = 500;

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool validUtf8(const std::string& s) {
    // Each round takes one whole character: the lead byte gives n, the number of continuation
    // bytes, and the first bits of cp, and each continuation byte adds six bits. E4 BD A0 gives n
    // = 2 and cp = 0x4, then 0x13D, then 0x4F60.
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII;
            // that is why the check after the loop has no case for n == 1.
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed is s[i + n], so a sequence cut off by the end of the text is
        // refused before it is read: with only E4 BD left at i = 0, 0 + 2 >= 2.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, which is overlong
        // for three bytes, and ED A0 80 decodes to the surrogate 0xD800.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// "" when the text is valid UTF-8 of at most maxChars characters without control characters (line
// breaks only where allowed); else the refusal.
std::string textRefusal(const std::string& what, const std::string& text, size_t maxChars, bool lines,
                        bool required) {
    // Comes first so that the character count further down works on well-formed text.
    if (!validUtf8(text)) return what + "不是有效的 UTF-8 文字";
    // Bytes of multi-byte characters are 0x80 or more and pass. A tab is refused even where line
    // breaks are allowed, and so is \r, so text from a textarea has to go through unixLines first.
    for (unsigned char c : text)
        if ((c < 0x20 && !(lines && c == '\n')) || c == 0x7F) return what + "不能含有控制字符";
    if (required && text.empty()) return what + "不能为空";
    if (characters(text) > maxChars) return what + "最多 " + std::to_string(maxChars) + " 字";
    return std::string();
}

// A whole number of at most ten digits within [lo, hi]; false when the field is not one.
bool number(const std::map<std::string, std::string>& form, const char* name, int64_t lo, int64_t hi,
            int64_t& out) {
    const std::string v = field(form, name);
    // Ten digits give at most 9999999999, so the sum below cannot overflow an int64_t. A sign, a
    // space or a decimal point fails the digit test, while leading zeros are accepted.
    if (v.empty() || v.size() > 10) return false;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) return false;
    // Written only on success; after a refusal the caller's variable keeps the value it had.
    out = n;
    return true;
}

std::string extensionOf(const std::string& name) {
    // Takes what follows the last dot: "a.b.png" gives "png", while "cup" and "cup." both give an
    // empty string. Case is kept, so "cup.PNG" gives "PNG" and does not match the lower-case
    // extensions compared by the callers.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A name the catalogue may show: empty (no picture), or a plain name the game serves.
bool pictureNameServed(const std::string& name) {
    if (name.empty()) return true;
    const std::string ext = extensionOf(name);
    return pictureNameIsPlain(name) && (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif");
}

bool pictureExists(const ServiceConfig& config, const std::string& name) {
    // The error_code overload does not throw on a file system error; the picture then counts as
    // absent. The name is joined to picturesDir without a separator, so the configured directory
    // has to end with one.
    std::error_code ec;
    return !config.picturesDir.empty() && std::filesystem::is_regular_file(config.picturesDir + name, ec);
}

// Line breaks as the device shows them: \r\n and a lone \r become \n.
std::string unixLines(const std::string& text) {
    // "a\r\n\rb" becomes "a\n\nb": the pair counts as one break and the lone \r as another. It has
    // to run before textRefusal, which refuses \r and counts each remaining break towards the
    // length.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string digits(int64_t n) {
    return std::to_string(n);
}

// One part of a multipart/form-data body.
struct Part {
    std::string name;
    std::string filename;
    // Kept apart from filename because a file input can be sent with filename="" when nothing was
    // chosen; such a part is still a file field, not a text field.
    bool hasFile = false;
    std::string body;
};

std::string headerParam(const std::string& header, const std::string& key) {
    // Only the quoted form key="value" is recognised. A missing key, an unclosed quote and an
    // empty value all give an empty string, so a caller that has to tell them apart needs its own
    // test, as multipartParts does for hasFile.
    const std::string marker = key + "=\"";
    size_t at = 0;
    while ((at = header.find(marker, at)) != std::string::npos) {
        // A whole parameter name: "name" must not match the end of "filename".
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') {
            const size_t start = at + marker.size();
            const size_t end = header.find('"', start);
            if (end == std::string::npos) return std::string();
            return header.substr(start, end - start);
        }
        at += marker.size();
    }
    return std::string();
}

// The parts of the body; false when it is not well formed for that boundary.
bool multipartParts(const std::string& body, const std::string& boundary, std::vector<Part>& parts) {
    // The body has to open with the boundary line itself; a preamble before it is refused. For
    // boundary b the smallest accepted shape is --b, headers, an empty line, content, then --b--
    // on a new line.
    const std::string dash = "--" + boundary;
    if (body.compare(0, dash.size() + 2, dash + "\r\n") != 0) return false;
    size_t pos = dash.size() + 2;
    // The line break before a boundary belongs to the delimiter, not to the content. A file that
    // ends in its own line break therefore keeps it, and a picture arrives byte for byte.
    const std::string next = "\r\n" + dash;
    while (true) {
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) return false;
        const std::string head = body.substr(pos, headEnd - pos);
        // The search starts right where the content does, so an empty field, whose delimiter
        // follows at once, is found and gets an empty body.
        const size_t end = body.find(next, headEnd + 4);
        if (end == std::string::npos) return false;
        Part p;
        for (size_t line = 0; line < head.size();) {
            size_t stop = head.find("\r\n", line);
            if (stop == std::string::npos) stop = head.size();
            std::string h = head.substr(line, stop - line);
            std::string lower = h;
            // Header names are matched without regard to case, but the values are read from h, so
            // field and file names keep their own case.
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
                return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            });
            if (lower.rfind("content-disposition:", 0) == 0) {
                p.name = headerParam(h, "name");
                p.hasFile = h.find("filename=\"") != std::string::npos;
                p.filename = headerParam(h, "filename");
            }
            // Steps over the line break; after the last header line this lands past the end of
            // head and ends the loop.
            line = stop + 2;
        }
        p.body = body.substr(headEnd + 4, end - headEnd - 4);
        parts.push_back(std::move(p));
        // Sixteen parts are accepted and a seventeenth fails the whole body, which bounds the work
        // and copying one request can cause.
        if (parts.size() > 16) return false;
        pos = end + next.size();
        // After a boundary, "--" closes the body and whatever follows is ignored; a line break
        // starts the next part; anything else means the boundary was only the beginning of a
        // longer line, and the body is refused.
        if (body.compare(pos, 2, "--") == 0) return true;
        if (body.compare(pos, 2, "\r\n") != 0) return false;
        pos += 2;
    }
}

uint32_t crc32Of(const unsigned char* p, size_t n) {
    // The CRC-32 that PNG uses, worked bit by bit without a table. 0u - (c & 1u) is all ones when
    // the low bit is set and zero otherwise, so the polynomial is applied without a branch.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

uint32_t bigEndian32(const unsigned char* p) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A PNG from its signature to its IEND and nothing after: every chunk whole with its CRC, IHDR first
// with a real size, image data before the end. A file that only starts like a PNG (a signature
// followed by a page of HTML) is not one, whatever a browser might sniff in it.
bool wholePng(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 8 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return false;
    size_t at = 8;
    bool first = true, data = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 bytes around
    // len. An IHDR with its 13 bytes of data takes 25, so the second chunk starts at 8 + 25 = 33.
    while (at + 12 <= n) {
        const uint32_t len = bigEndian32(p + at);
        // The loop condition guarantees n - at >= 12, so the subtraction cannot wrap. Comparing
        // this way round also avoids adding a huge len to at, and it must come before the CRC,
        // which reads len bytes.
        if (len > n - at - 12) return false;
        const std::string type(bytes, at + 4, 4);
        for (char c : type)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        // The CRC covers the type and the data but not the length, so it starts at at + 4 and runs
        // over len + 4 bytes.
        if (crc32Of(p + at + 4, len + 4) != bigEndian32(p + at + 8 + len)) return false;
        if (first &&
            (type != "IHDR" || len != 13 || bigEndian32(p + at + 8) == 0 || bigEndian32(p + at + 12) == 0))
            return false;
        first = false;
        if (type == "IDAT") data = true;
        at += 12 + len;
        // The first IEND decides: the file passes only if an IDAT came before it and at has
        // reached the last byte. Running out of chunks without an IEND falls through to false.
        if (type == "IEND") return data && at == n;
    }
    return false;
}

// A JPEG from SOI to an EOI that ends the file: whole marker segments up to the scan, a frame header
// before it, no byte after the end.
bool wholeJpeg(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // The length test comes first because the others index from both ends; four bytes are the
    // least that hold both an SOI and an EOI.
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[n - 2] != 0xFF || p[n - 1] != 0xD9) return false;
    size_t at = 2;
    bool frame = false;
    while (at + 4 <= n) {
        if (p[at] != 0xFF) return false;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so it is at least 2 and the next
        // marker is at at + 2 + len. With a length of 16 at position 2, that is position 20.
        const size_t len = size_t{p[at + 2]} << 8 | p[at + 3];
        if (len < 2 || at + 2 + len > n) return false;
        // C0 to CF are the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditions), which share the range without describing a frame.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frame = true;
        // The scan header has to end before the last two bytes, which the first test already found
        // to be the EOI. A scan that comes before any frame header is refused.
        if (marker == 0xDA) return frame && at + 2 + len <= n - 2;  // the scan runs to the EOI
        at += 2 + len;
    }
    return false;
}

bool pictureIsWhole(const std::string& ext, const std::string& bytes) {
    // The bytes are judged by the extension they will be served under, so a real JPEG named .png
    // is refused. Any extension other than these two fails.
    if (ext == "png") return wholePng(bytes);
    if (ext == "jpg") return wholeJpeg(bytes);
    return false;
}

Json::Value fileState(const std::string& bytes) {
    Json::Value v(Json::objectValue);
    // The audit row records a picture by its size and hash, which is enough to tell which file was
    // there without keeping its bytes.
    v["bytes"] = static_cast<Json::Int64>(bytes.size());
    v["sha256"] = sha256Hex(bytes);
    return v;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Written whole and flushed to the disk under a hidden name (never served), so the picture's name
// only ever names a complete file.
bool writeTemp(const std::string& path, const std::string& bytes) {
    // O_EXCL makes the open fail if the name already exists, so the file written here is always a
    // new one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so done moves on by what was taken and the rest
        // is tried again; an interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // close is the first operand, so the descriptor is closed whether or not the write succeeded.
    // If any step failed the partial file is removed, and the caller has nothing to clean up.
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Thrown inside the upload's transaction to abandon it. Its own type lets the handler tell a name
// already taken ("exists") from an exception raised by the store.
struct PlaceFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

void restoreCatalogue(Store& store, GameService& game) {
    // The returned catalogue is dropped; the call is made for its effect on the game, inside a
    // read transaction.
    store.read([&](StoreTx& tx) { game.catalogueIn(tx); });
}

// Serves both the plain page and each refused change: the save and upload handlers call it with an
// empty query, their error status and the refusal, and the tables then show the stored values, not
// the ones just typed.
WebReply Console::prizesPage(const OperatorSession& s, const std::string& query, int status,
                             const std::string& error) {
    // Catalogue and counts come from the same transaction, and held[i] belongs to
    // catalogue->prizes[i]; both are used by index below, so their order must not change. The
    // shared pointer keeps the catalogue alive after the transaction ends.
    std::shared_ptr<const Catalogue> catalogue;
    std::vector<int64_t> held;
    store_.read([&](StoreTx& tx) {
        catalogue = game_.catalogueIn(tx);
        for (const PrizeConfig& p : catalogue->prizes) held.push_back(tx.exchangesOfPrize(p.id));
    });
    const std::string done = field(parseForm(query), "done");
    std::string content = "<h2>奖品与商品</h2>";
    if (done == "prize") content += "<div class=\"msg\">奖品已保存，玩家下次打开奖品中心时看到</div>";
    if (done == "goods") content += "<div class=\"msg\">商品已保存，玩家下次打开物品中心时看到</div>";
    if (done == "picture") content += "<div class=\"msg\">图片已上传</div>";
    if (!error.empty()) content += "<div class=\"error\" id=\"error\">" + htmlEscape(error) + "</div>";
    content +=
        "<p "
        "class=\"muted\">库存为提供的总数；剩余为库存减去未退款的兑换。不可兑换的奖品在游戏中显示为不能兑换。"
        "图片填图片目录中的文件名，可先在下方上传。</p>";

    // Each row's inputs belong to the row's own form (form="..."), so a row is saved alone.
    std::string forms;
    // A form cannot wrap a single table row in HTML, so the forms are gathered in a string of
    // their own, which is put in front of the tables, and the inputs point to them by id.
    content +=
        "<h3>奖品</h3><table id=\"prizes\"><tr><th>编号</th><th>名称</th><th>图片</th><th>所需彩蛋</th>"
        "<th>库存</th><th>已兑换</th><th>剩余</th><th>可兑换</th><th>介绍</th><th></th></tr>";
    for (size_t i = 0; i < catalogue->prizes.size(); ++i) {
        const PrizeConfig& p = catalogue->prizes[i];
        const std::string id = digits(p.id);
        const std::string f = "prize-form-" + id;
        forms += "<form id=\"" + f + "\" method=\"post\" action=\"/console/prizes/save\">" +
                 hidden("csrf", s.csrf) + hidden("id", id) + "</form>";
        // Never shown below zero: a stock of 5 with 7 exchanges held gives 0, not -2.
        const int64_t left = std::max<int64_t>(0, p.stock - held[i]);
        content += "<tr id=\"prize-" + id + "\"><td>" + id + "</td><td><input type=\"text\" form=\"" + f +
                   "\" name=\"name\" size=\"14\" value=\"" + htmlEscape(p.name) + "\"></td><td>";
        // Without a file in the directory only the name is shown, not a broken image.
        if (!p.image.empty() && pictureExists(config_, p.image))
            content += "<img class=\"thumb\" alt=\"\" src=\"/console/pictures/" + htmlEscape(p.image) + "\">";
        content += "<input type=\"text\" form=\"" + f + "\" name=\"image\" size=\"14\" value=\"" +
                   htmlEscape(p.image) + "\"></td><td><input type=\"number\" form=\"" + f +
                   "\" name=\"egg\" min=\"1\" max=\"" + digits(kMaxEggs) + "\" value=\"" + digits(p.egg) +
                   "\"></td><td><input type=\"number\" form=\"" + f + "\" name=\"stock\" min=\"0\" max=\"" +
                   digits(kMaxStock) + "\" value=\"" + digits(p.stock) + "\"></td><td>" + digits(held[i]) +
                   "</td><td>" + digits(left) + "</td><td><input type=\"checkbox\" form=\"" + f +
                   "\" name=\"visible\" value=\"1\"" + (p.visible ? " checked" : "") +
                   "></td><td><textarea form=\"" + f + "\" name=\"detail\" rows=\"2\" cols=\"24\">" +
                   htmlEscape(p.detail) + "</textarea></td><td><button type=\"submit\" form=\"" + f +
                   "\" id=\"save-prize-" + id + "\">保存</button></td></tr>";
    }
    content += "</table>";
    // The hidden new=1 is what makes savePrize add a prize; the row forms above leave it out, so
    // they can only change an existing one.
    forms += "<form id=\"prize-form-new\" method=\"post\" action=\"/console/prizes/save\">" +
             hidden("csrf", s.csrf) + hidden("new", "1") + "</form>";
    content +=
        "<h3>新增奖品</h3><table "
        "id=\"new-prize\"><tr><th>编号</th><th>名称</th><th>图片</th><th>所需彩蛋</th>"
        "<th>库存</th><th>可兑换</th><th>介绍</th><th></th></tr><tr><td><input type=\"number\" "
        "form=\"prize-form-new\" name=\"id\" min=\"1\" max=\"" +
        digits(kMaxId) +
        "\"></td><td><input type=\"text\" form=\"prize-form-new\" name=\"name\" size=\"14\"></td><td><input "
        "type=\"text\" form=\"prize-form-new\" name=\"image\" size=\"14\"></td><td><input type=\"number\" "
        "form=\"prize-form-new\" name=\"egg\" min=\"1\" max=\"" +
        digits(kMaxEggs) +
        "\"></td><td><input type=\"number\" form=\"prize-form-new\" name=\"stock\" min=\"0\" max=\"" +
        digits(kMaxStock) +
        "\"></td><td><input type=\"checkbox\" form=\"prize-form-new\" name=\"visible\" value=\"1\" "
        "checked></td><td><textarea form=\"prize-form-new\" name=\"detail\" rows=\"2\" "
        "cols=\"24\"></textarea></td><td><button type=\"submit\" form=\"prize-form-new\" "
        "id=\"add-prize\">新增</button></td></tr></table>";

    content +=
        "<h3>商品</h3><p "
        "class=\"muted\">游戏的商品列表没有隐藏一项的办法，所以商品只改名称、价格、图片和介绍。"
        "</p><table id=\"goods\"><tr><th>编号</th><th>名称</th><th>图片</th><th>价格</th><th>内容</th>"
        "<th>介绍</th><th></th></tr>";
    // The goods content (g.prize) is printed as text, not as an input, and saveGoods leaves it as
    // it was. The price limit and its unit follow the type of the goods.
    for (const GoodsConfig& g : catalogue->goods) {
        const std::string id = digits(g.id);
        const std::string f = "goods-form-" + id;
        forms += "<form id=\"" + f + "\" method=\"post\" action=\"/console/goods/save\">" +
                 hidden("csrf", s.csrf) + hidden("id", id) + "</form>";
        content += "<tr id=\"goods-" + id + "\"><td>" + id + "</td><td><input type=\"text\" form=\"" + f +
                   "\" name=\"name\" size=\"14\" value=\"" + htmlEscape(g.name) + "\"></td><td>";
        if (!g.image.empty() && pictureExists(config_, g.image))
            content += "<img class=\"thumb\" alt=\"\" src=\"/console/pictures/" + htmlEscape(g.image) + "\">";
        content += "<input type=\"text\" form=\"" + f + "\" name=\"image\" size=\"14\" value=\"" +
                   htmlEscape(g.image) + "\"></td><td><input type=\"number\" form=\"" + f +
                   "\" name=\"money\" min=\"1\" max=\"" + digits(g.type == 1 ? kMaxYuan : kMaxEggs) +
                   "\" value=\"" + digits(g.money) + "\"> " + (g.type == 1 ? "元" : "彩蛋") + "</td><td>" +
                   htmlEscape(g.prize) + "</td><td><textarea form=\"" + f +
                   "\" name=\"detail\" rows=\"2\" cols=\"24\">" + htmlEscape(g.detail) +
                   "</textarea></td><td><button type=\"submit\" form=\"" + f + "\" id=\"save-goods-" + id +
                   "\">保存</button></td></tr>";
    }
    content += "</table>";

    content += "<h3>图片</h3>";
    if (config_.picturesDir.empty()) {
        content += "<p class=\"muted\">未设置图片目录，不能上传图片。</p>";
    } else {
        std::vector<std::pair<std::string, uintmax_t>> pictures;
        std::error_code ec;
        // The error_code forms are used throughout, so a missing or unreadable directory ends the
        // listing instead of throwing; pictures found up to then are still shown.
        for (std::filesystem::directory_iterator it(config_.picturesDir, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code sizeError;
            const uintmax_t size = it->file_size(sizeError);
            // Temporary upload files start with a dot and are left out here, as are entries whose
            // size cannot be read.
            if (pictureNameServed(name) && !sizeError) pictures.emplace_back(name, size);
        }
        std::sort(pictures.begin(), pictures.end());
        content +=
            "<form method=\"post\" action=\"/console/pictures\" enctype=\"multipart/form-data\" "
            "id=\"upload\">" +
            hidden("csrf", s.csrf) +
            "<p><input type=\"file\" name=\"file\" accept=\".png,.jpg,image/png,image/jpeg\"> 保存为 <input "
            "type=\"text\" name=\"name\" size=\"20\" placeholder=\"留空用文件自己的名字\"> <label><input "
            "type=\"checkbox\" name=\"replace\" value=\"1\"> 替换同名图片</label> <button type=\"submit\" "
            "id=\"upload-picture\">上传</button></p><p class=\"muted\">只收 .png 和 .jpg，最大 " +
            digits(static_cast<int64_t>(kPictureBytes / 1024)) +
            " KB；名字只能含字母、数字、点、下划线和横线。已有同名图片时，不勾选替换就不会覆盖。</p></form>"
            "<div class=\"cards\" id=\"pictures\">";
        // Sorted by name before the cut, so with more than 500 pictures the first 500 names are
        // shown.
        for (size_t i = 0; i < pictures.size() && i < kListedPictures; ++i)
            content += "<div class=\"card picture\"><img class=\"thumb\" alt=\"\" src=\"/console/pictures/" +
                       htmlEscape(pictures[i].first) + "\">" + htmlEscape(pictures[i].first) +
                       "<span class=\"muted\">" + digits(static_cast<int64_t>(pictures[i].second)) +
                       " 字节</span></div>";
        if (pictures.empty()) content += "<p class=\"muted\">图片目录是空的</p>";
        content += "</div>";
    }
    WebReply r;
    r.status = status;
    r.body = page(&s, "奖品与商品", forms + content);
    return r;
}

WebReply Console::savePrize(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    // One handler both adds and changes. The form is checked first without touching the store;
    // what depends on the current catalogue is checked inside the transaction, and the game gets
    // the new catalogue only once that transaction has returned.
    const bool adding = field(form, "new") == "1";
    int64_t id = 0, egg = 0, stock = 0;
    if (!number(form, "id", 1, kMaxId, id)) return prizesPage(s, "", 400, "编号须为 1 到 2000000000 的整数");
    PrizeConfig fresh;
    fresh.id = static_cast<int>(id);
    fresh.name = field(form, "name");
    fresh.image = field(form, "image");
    fresh.detail = unixLines(field(form, "detail"));
    // A browser sends nothing for an unticked box, so a missing field means the prize is not
    // visible.
    fresh.visible = field(form, "visible") == "1";
    // Each later check runs only while refusal is still empty, so the operator sees the first
    // problem in this order: name, picture, eggs, stock, description.
    std::string refusal = textRefusal("名称", fresh.name, kNameChars, false, true);
    if (refusal.empty() && !pictureNameServed(fresh.image))
        refusal = "图片名只能含字母、数字、点、下划线和横线，不以点开头，扩展名为 .png、.jpg 或 .gif";
    if (refusal.empty() && !number(form, "egg", 1, kMaxEggs, egg))
        refusal = "所需彩蛋须为 1 到 " + digits(kMaxEggs) + " 的整数";
    if (refusal.empty() && !number(form, "stock", 0, kMaxStock, stock))
        refusal = "库存须为 0 到 " + digits(kMaxStock) + " 的整数";
    if (refusal.empty()) refusal = textRefusal("介绍", fresh.detail, kDetailChars, true, false);
    if (!refusal.empty()) return prizesPage(s, "", 400, refusal);
    fresh.egg = egg;
    fresh.stock = stock;

    // Read once, so the saved setting and its audit row carry the same time.
    const int64_t now = clock_.now();
    Catalogue saved;
    int status = 200;
    store_.write([&](StoreTx& tx) {
        // On a shared database: id 0 names no prize, so its lock stands for the whole catalogue (two
        // changes do not both build on the same one); the prize's own lock waits for exchanges of it
        // in flight, and makes those that follow read this catalogue.
        tx.exchangesOfPrize(0);
        // Read under the prize's lock, so no exchange can slip in between this count and the stock
        // check that relies on it.
        const int64_t held = tx.exchangesOfPrize(fresh.id);
        const std::shared_ptr<const Catalogue> base = game_.catalogueIn(tx);
        // Null when adding. It points into base, which stays unchanged while saved is edited, so
        // the audit row below can still take the former values from it.
        const PrizeConfig* old = base->findPrize(fresh.id);
        if (adding && base->idTaken(fresh.id)) {
            status = 409;
            refusal = "编号 " + digits(fresh.id) + " 已被奖品或商品使用";
        } else if (!adding && !old) {
            status = 404;
            refusal = "没有编号为 " + digits(fresh.id) + " 的奖品";
        } else if (fresh.stock < held) {
            // A stock equal to held is allowed and leaves nothing to exchange: with 5 held, 5 is
            // accepted and 4 refused.
            status = 400;
            refusal = "库存不能少于已兑换且未退款的 " + digits(held) + " 件";
        } else if (!fresh.image.empty() && (!old || old->image != fresh.image) &&
                   !pictureExists(config_, fresh.image)) {
            // Only a changed picture has to exist. A prize whose file has since gone can still
            // have its other fields saved.
            status = 400;
            refusal = "图片 " + fresh.image + " 不在图片目录中，请先上传";
        }
        // Nothing has been written yet, so a refusal ends the transaction without a change; status
        // and refusal carry the reason out of the lambda.
        if (status != 200) return;
        // The whole catalogue is copied because the setting holds all of it; base is shared with
        // readers and must not be edited in place.
        saved = *base;
        if (old)
            *std::find_if(saved.prizes.begin(), saved.prizes.end(),
                          [&](const PrizeConfig& p) { return p.id == fresh.id; }) = fresh;
        else
            saved.prizes.push_back(fresh);
        saved.revision = base->revision + 1;
        saved.saved = compactJson(catalogueJson(saved));
        tx.saveSetting(kCatalogueSetting, saved.saved, now);
        tx.addAudit(AuditEntry{0, s.operatorName, now, adding ? "prize.add" : "prize.save",
                               "prize:" + digits(fresh.id), old ? compactJson(prizeJson(*old)) : "{}",
                               compactJson(prizeJson(fresh))});
    });
    if (status != 200) return prizesPage(s, "", status, refusal);
    // Reached only after write has returned without throwing, so the game is never given a
    // catalogue that was not saved.
    game_.setCatalogue(std::move(saved));
    return redirect("/console/prizes?done=prize");
}

WebReply Console::saveGoods(const OperatorSession& s, const std::map<std::string, std::string>& form) {
    int64_t id = 0, money = 0;
    if (!number(form, "id", 1, kMaxId, id)) return prizesPage(s, "", 400, "编号须为 1 到 2000000000 的整数");
    const std::string name = field(form, "name");
    const std::string image = field(form, "image");
    const std::string detail = unixLines(field(form, "detail"));
    std::string refusal = textRefusal("名称", name, kNameChars, false, true);
    if (refusal.empty() && !pictureNameServed(image))
        refusal = "图片名只能含字母、数字、点、下划线和横线，不以点开头，扩展名为 .png、.jpg 或 .gif";
    if (refusal.empty()) refusal = textRefusal("介绍", detail, kDetailChars, true, false);
    // Only the wider limit can be applied here, because the type, and with it the real limit, is
    // known once the stored goods are read. A price of 200000 passes this test, is then refused
    // for type 1 and accepted for other goods.
    const bool hasMoney = number(form, "money", 1, kMaxEggs, money);
    if (!refusal.empty()) return prizesPage(s, "", 400, refusal);

    const int64_t now = clock_.now();
    Catalogue saved;
    int status = 200;
    store_.write([&](StoreTx& tx) {
        tx.exchangesOfPrize(0);  // the whole catalogue's lock, as for a prize
        const std::shared_ptr<const Catalogue> base = game_.catalogueIn(tx);
        const GoodsConfig* old = base->findGoods(id);
        // There is no way to add goods here: an unknown id is an error, never a new row.
        if (!old) {
            status = 404;
            refusal = "没有编号为 " + digits(id) + " 的商品";
        } else if (!hasMoney || (old->type == 1 && money > kMaxYuan)) {
            status = 400;
            refusal = old->type == 1 ? "价格须为 1 到 " + digits(kMaxYuan) + " 元的整数"
                                     : "价格须为 1 到 " + digits(kMaxEggs) + " 彩蛋的整数";
        } else if (!image.empty() && old->image != image && !pictureExists(config_, image)) {
            status = 400;
            refusal = "图片 " + image + " 不在图片目录中，请先上传";
        }
        if (status != 200) return;
        // Starts from the stored goods, so the fields this form does not offer, such as type and
        // prize, keep their values.
        GoodsConfig fresh = *old;
        fresh.name = name;
        fresh.image = image;
        fresh.money = static_cast<int>(money);
        fresh.detail = detail;
        saved = *base;
        *std::find_if(saved.goods.begin(), saved.goods.end(),
                      [&](const GoodsConfig& g) { return g.id == id; }) = fresh;
        saved.revision = base->revision + 1;
        saved.saved = compactJson(catalogueJson(saved));
        tx.saveSetting(kCatalogueSetting, saved.saved, now);
        tx.addAudit(AuditEntry{0, s.operatorName, now, "goods.save", "goods:" + digits(id),
                               compactJson(goodsJson(*old)), compactJson(goodsJson(fresh))});
    });
    if (status != 200) return prizesPage(s, "", status, refusal);
    game_.setCatalogue(std::move(saved));
    return redirect("/console/prizes?done=goods");
}

WebReply Console::picturePage(const std::string& name) {
    const Picture p = game_.picture(name);
    WebReply r;
    // The size is compared with the one the game reported, so a file that changed between the
    // lookup and the read is not sent. Every failure gives the same 404.
    if (p.status != 200 || !readFile(p.path, r.body) || r.body.size() != p.size)
        return plain(404, "没有这张图片");
    r.contentType = p.contentType;
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

WebReply Console::uploadPicture(const OperatorSession& s, const WebRequest& request) {
    const std::string& type = request.contentType;
    if (type.rfind("multipart/form-data", 0) != 0) return plain(415, "表单格式不对");
    // boundary=xyz or boundary="xyz" (RFC 2046: 1-70 characters).
    std::string boundary;
    const size_t b = type.find("boundary=");
    if (b != std::string::npos) {
        boundary = type.substr(b + 9);
        if (!boundary.empty() && boundary.front() == '"') {
            const size_t close = boundary.find('"', 1);
            boundary = close == std::string::npos ? std::string() : boundary.substr(1, close - 1);
        } else {
            // With no semicolon, find returns npos and the whole rest is kept. An unclosed quote
            // above leaves the boundary empty, which is refused below.
            boundary = boundary.substr(0, boundary.find(';'));
        }
    }
    std::vector<Part> parts;
    if (boundary.empty() || boundary.size() > 70 || !multipartParts(request.body, boundary, parts))
        return plain(400, "表单格式不对");
    std::map<std::string, std::string> form;
    // Points into parts, which must not be changed from here on. If several parts are named
    // "file", the last one counts.
    const Part* file = nullptr;
    for (const Part& p : parts) {
        if (p.hasFile && p.name == "file")
            file = &p;
        else if (!p.hasFile)
            form[p.name] = p.body;
    }
    // The token is a field of the multipart body, so the body has to be parsed before it can be
    // checked; nothing is read from or written to the pictures directory until it matches.
    if (!sameSecret(field(form, "csrf"), s.csrf)) return plain(403, "CSRF 令牌无效，请刷新页面后重试");

    if (config_.picturesDir.empty()) return prizesPage(s, "", 409, "未设置图片目录，不能上传图片");
    if (!file || file->body.empty()) return prizesPage(s, "", 400, "请选择要上传的图片文件");
    if (file->body.size() > kPictureBytes)
        return prizesPage(s, "", 413,
                          "图片最大 " + digits(static_cast<int64_t>(kPictureBytes / 1024)) + " KB");
    std::string name = field(form, "name");
    if (name.empty()) {
        // A browser may send the whole path of the chosen file; its last part is the name.
        name = file->filename;
        // Both kinds of slash are looked for: C:\pics\cup.png becomes cup.png.
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    const std::string ext = extensionOf(name);
    if (!pictureNameIsPlain(name) || (ext != "png" && ext != "jpg"))
        return prizesPage(
            s, "", 400,
            "图片名只能含字母、数字、点、下划线和横线，不以点开头，最多 128 个字符，扩展名为 .png 或 "
            ".jpg");
    // The name was checked first so that ext can only be png or jpg here, the two kinds
    // pictureIsWhole knows.
    if (!pictureIsWhole(ext, file->body))
        return prizesPage(s, "", 400,
                          std::string("文件内容不是") + (ext == "png" ? " PNG " : " JPEG ") +
                              "图片，与扩展名 ." + ext + " 不符");
    const bool replace = field(form, "replace") == "1";
    const std::string target = config_.picturesDir + name;

    std::lock_guard<std::mutex> lock(picturesMutex_);  // one upload at a time places its file
    // The old bytes are read for the audit row's size and hash. A file that exists but cannot be
    // opened counts as absent here, and the link further down then fails with EEXIST instead of
    // overwriting it.
    std::string before;
    const bool exists = readFile(target, before);
    if (exists && !replace)
        return prizesPage(s, "", 409, "已有同名图片 " + name + "，没有覆盖；要替换请勾选“替换同名图片”");
    // The temporary names lie in the pictures directory itself, because link and rename work only
    // within one file system.
    const std::string stem = config_.picturesDir + "." + randomToken().substr(0, 16);
    const std::string temp = stem + ".upload";
    const std::string kept = stem + ".replaced";
    // Done before the transaction opens, so the slow write and flush do not hold it open.
    if (!writeTemp(temp, file->body)) return prizesPage(s, "", 500, "图片写入失败，未作改动");
    bool placed = false;
    try {
        store_.write([&](StoreTx& tx) {
            tx.addAudit(AuditEntry{0, s.operatorName, clock_.now(),
                                   exists ? "picture.replace" : "picture.upload", "picture:" + name,
                                   exists ? compactJson(fileState(before)) : "{}",
                                   compactJson(fileState(file->body))});
            // The file is put in place last, so a refusal here leaves no audit row; a new name is
            // linked (never over a file that appeared meanwhile), a replaced one is kept until commit.
            if (exists) {
                // The link gives the old file a second name, then the rename swaps the new one in
                // atomically, so the picture's name points to a complete file at every moment. If
                // the rename fails, placed is still false and only the extra names are removed.
                if (::link(target.c_str(), kept.c_str()) != 0 || ::rename(temp.c_str(), target.c_str()) != 0)
                    throw PlaceFailed("rename");
            } else if (::link(temp.c_str(), target.c_str()) != 0) {
                throw PlaceFailed(errno == EEXIST ? "exists" : "link");
            }
            // Set only after the directory has changed. It tells the handler below whether there
            // is something to undo.
            placed = true;
        });
    } catch (const std::exception& e) {
        // True here means the file was in place but the transaction did not complete. A replaced
        // picture is moved back from its kept name; a new one is removed.
        if (placed) {
            // Not committed: the directory goes back to what it held.
            if (exists)
                ::rename(kept.c_str(), target.c_str());
            else
                ::unlink(target.c_str());
        }
        ::unlink(temp.c_str());
        ::unlink(kept.c_str());
        // This name appeared after the check above, so the operator gets the same answer as if it
        // had been there from the start.
        if (dynamic_cast<const PlaceFailed*>(&e) && std::string(e.what()) == "exists")
            return prizesPage(s, "", 409, "已有同名图片 " + name + "，没有覆盖；要替换请勾选“替换同名图片”");
        ops::logf(ops::LogLevel::warn, "console: picture %s not stored: %s\n", name.c_str(), e.what());
        return prizesPage(s, "", 500, "图片保存失败，未作改动");
    }
    ::unlink(temp.c_str());
    ::unlink(kept.c_str());
    // Both temporary names have been removed by now. For a new picture, temp was a second name of
    // the same file, so the picture stays; for a replaced one, dropping kept lets go of the old
    // file.
    return redirect("/console/prizes?done=picture");
}

}  // namespace service
