#include "engine/store/page_salvage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kelp::store_detail {
namespace {

// The SQLite file format as the library documents it: a 100-byte header on page 1, b-tree
// pages, overflow chains, records, and the write-ahead log's frames.
constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr std::size_t kHeaderSize = 100;
constexpr uint8_t kIndexInterior = 0x02;
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kIndexLeaf = 0x0a;
constexpr uint8_t kTableLeaf = 0x0d;
constexpr uint32_t kWalMagicLittle = 0x377f0682;
constexpr uint32_t kWalMagicBig = 0x377f0683;
constexpr uint32_t kWalVersion = 3007000;
constexpr std::size_t kWalHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
// Page sizes tried when the header that names it is lost: the default first.
constexpr std::array<uint32_t, 8> kPageSizes = {4096, 1024, 2048, 8192, 16384, 32768, 65536, 512};
// When guessing the page size, this many pages are enough to tell the sizes apart.
constexpr uint32_t kGuessPages = 256;
// A store's values are small; a payload claiming more than this is damage, not data.
constexpr uint64_t kMaxPayload = 1u << 30;

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

bool ValidPageSize(uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Reads a varint ending before `end`; returns its length, 0 when it runs past the end.
std::size_t GetVarint(const uint8_t* p, const uint8_t* end, uint64_t* out) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        if (p + i >= end) return 0;
        v = v << 7 | (p[i] & 0x7f);
        if ((p[i] & 0x80) == 0) {
            *out = v;
            return i + 1;
        }
    }
    if (p + 8 >= end) return 0;
    *out = v << 8 | p[8];
    return 9;
}

// A file opened for reading only.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool open() const { return fd_ >= 0; }
    int error() const { return error_; }
    uint64_t size() const { return size_; }

    /// Reads exactly `n` bytes at `offset`.
    bool Read(uint64_t offset, uint8_t* out, std::size_t n) const {
        if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
        std::size_t done = 0;
        while (done < n) {
            ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

  private:
    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
};

struct WalHeader {
    bool bigEndian = false;
    uint32_t pageSize = 0;
    uint32_t salt1 = 0, salt2 = 0;
    uint32_t sum0 = 0, sum1 = 0;
};

void WalChecksum(bool bigEndian, const uint8_t* data, std::size_t n, uint32_t* s0, uint32_t* s1) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        uint32_t x0 = bigEndian ? Be32(data + i) : Le32(data + i);
        uint32_t x1 = bigEndian ? Be32(data + i + 4) : Le32(data + i + 4);
        *s0 += x0 + *s1;
        *s1 += x1 + *s0;
    }
}

std::optional<WalHeader> ReadWalHeader(const ReadOnlyFile& wal) {
    std::array<uint8_t, kWalHeaderSize> h{};
    if (!wal.Read(0, h.data(), h.size())) return std::nullopt;
    uint32_t magic = Be32(h.data());
    if (magic != kWalMagicLittle && magic != kWalMagicBig) return std::nullopt;
    if (Be32(h.data() + 4) != kWalVersion) return std::nullopt;
    WalHeader w;
    w.bigEndian = magic == kWalMagicBig;
    w.pageSize = Be32(h.data() + 8);
    if (!ValidPageSize(w.pageSize)) return std::nullopt;
    w.salt1 = Be32(h.data() + 16);
    w.salt2 = Be32(h.data() + 20);
    WalChecksum(w.bigEndian, h.data(), 24, &w.sum0, &w.sum1);
    if (w.sum0 != Be32(h.data() + 24) || w.sum1 != Be32(h.data() + 28)) return std::nullopt;
    return w;
}

// Pages as SQLite would read them: the newest committed frame of the log, else the main file.
class PageSource {
  public:
    PageSource(const ReadOnlyFile& main, const ReadOnlyFile& wal, uint32_t pageSize,
               uint32_t reserved)
        : main_(main), wal_(wal), pageSize_(pageSize), usable_(pageSize - reserved) {}

    uint32_t pageSize() const { return pageSize_; }
    uint32_t usable() const { return usable_; }
    uint32_t pageCount() const { return pageCount_; }

    /// Takes in the committed frames of a log whose page size matches.
    void UseWal(const WalHeader& header) {
        if (header.pageSize != pageSize_) return;
        const uint64_t frameSize = kFrameHeaderSize + pageSize_;
        std::vector<uint8_t> frame(frameSize);
        std::unordered_map<uint32_t, uint64_t> pending;
        uint32_t s0 = header.sum0, s1 = header.sum1;
        for (uint64_t at = kWalHeaderSize; wal_.Read(at, frame.data(), frame.size());
             at += frameSize) {
            const uint8_t* f = frame.data();
            if (Be32(f + 8) != header.salt1 || Be32(f + 12) != header.salt2) break;
            WalChecksum(header.bigEndian, f, 8, &s0, &s1);
            WalChecksum(header.bigEndian, f + kFrameHeaderSize, pageSize_, &s0, &s1);
            if (s0 != Be32(f + 16) || s1 != Be32(f + 20)) break;
            uint32_t page = Be32(f);
            if (page == 0) break;
            pending[page] = at + kFrameHeaderSize;
            if (uint32_t commitSize = Be32(f + 4); commitSize != 0) {
                for (const auto& [p, offset] : pending) {
                    frames_[p] = offset;
                    lastFramePage_ = std::max(lastFramePage_, p);
                }
                pending.clear();
                walPageCount_ = commitSize;
            }
        }
    }

    /// Pages 2 to `last` that either file has (in full or in part), in order: the main file's
    /// run, then the log's pages past it.
    std::vector<uint32_t> PresentPages(uint32_t last) const {
        const uint64_t inFile =
            std::min<uint64_t>((main_.size() + pageSize_ - 1) / pageSize_, last);
        std::vector<uint32_t> out;
        for (uint64_t n = 2; n <= inFile; ++n) out.push_back(static_cast<uint32_t>(n));
        std::vector<uint32_t> beyond;
        for (const auto& [n, offset] : frames_)
            if (n > inFile && n <= last) beyond.push_back(n);
        std::sort(beyond.begin(), beyond.end());
        out.insert(out.end(), beyond.begin(), beyond.end());
        return out;
    }

    /// Settles how many pages the database holds, from the log's last commit, else the header
    /// (when it is current), else the files' length.
    void SetPageCount(const uint8_t* header) {
        if (walPageCount_ != 0) {
            pageCount_ = walPageCount_;
        } else if (header && Be32(header + 28) != 0 && Be32(header + 24) == Be32(header + 92)) {
            pageCount_ = Be32(header + 28);
        } else {
            uint64_t inFile = (main_.size() + pageSize_ - 1) / pageSize_;
            uint64_t last = std::max<uint64_t>(inFile, lastFramePage_);
            pageCount_ = static_cast<uint32_t>(std::min<uint64_t>(last, UINT32_MAX));
        }
    }

    /// Page `n` (from 1); false when it is not there in full.
    bool Read(uint32_t n, std::vector<uint8_t>* out) const {
        out->resize(pageSize_);
        if (n == 0) return false;
        if (auto it = frames_.find(n); it != frames_.end())
            return wal_.Read(it->second, out->data(), pageSize_);
        return main_.Read(uint64_t{n - 1} * pageSize_, out->data(), pageSize_);
    }

  private:
    const ReadOnlyFile& main_;
    const ReadOnlyFile& wal_;
    uint32_t pageSize_;
    uint32_t usable_;
    uint32_t pageCount_ = 0;
    uint32_t walPageCount_ = 0;
    uint32_t lastFramePage_ = 0;
    std::unordered_map<uint32_t, uint64_t> frames_;  // page -> offset of its newest image
};

std::size_t SerialSize(uint64_t type) {
    static constexpr std::array<std::size_t, 10> kSizes = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < kSizes.size()) return kSizes[type];
    return static_cast<std::size_t>((type - 12) / 2);
}

int64_t BigEndianInt(const uint8_t* p, std::size_t n) {
    uint64_t v = (p[0] & 0x80) ? ~uint64_t{0} : 0;  // sign extension
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

// A record of exactly (text key, value), or nothing.
std::optional<SalvagedRow> DecodeRecord(const std::vector<uint8_t>& payload) {
    const uint8_t* begin = payload.data();
    const uint8_t* end = begin + payload.size();
    uint64_t headerSize = 0;
    std::size_t n = GetVarint(begin, end, &headerSize);
    if (n == 0 || headerSize < n || headerSize > payload.size()) return std::nullopt;
    const uint8_t* headerEnd = begin + headerSize;
    std::array<uint64_t, 2> types{};
    std::size_t columns = 0;
    const uint8_t* p = begin + n;
    while (p < headerEnd) {
        uint64_t type = 0;
        std::size_t len = GetVarint(p, headerEnd, &type);
        if (len == 0 || columns == types.size() || type == 10 || type == 11) return std::nullopt;
        types[columns++] = type;
        p += len;
    }
    if (columns != 2 || types[0] < 13 || types[0] % 2 == 0) return std::nullopt;
    const uint8_t* body = headerEnd;
    const std::size_t room = static_cast<std::size_t>(end - body);
    if (SerialSize(types[0]) > room || SerialSize(types[1]) != room - SerialSize(types[0]))
        return std::nullopt;

    SalvagedRow row;
    std::size_t keySize = SerialSize(types[0]);
    row.key.assign(reinterpret_cast<const char*>(body), keySize);
    body += keySize;
    const uint64_t t = types[1];
    SalvagedValue& v = row.value;
    if (t == 0) {
        v.type = SQLITE_NULL;
    } else if (t <= 6) {
        v.type = SQLITE_INTEGER;
        v.integer = BigEndianInt(body, SerialSize(t));
    } else if (t == 7) {
        v.type = SQLITE_FLOAT;
        uint64_t bits = static_cast<uint64_t>(BigEndianInt(body, 8));
        std::memcpy(&v.real, &bits, sizeof bits);
    } else if (t == 8 || t == 9) {
        v.type = SQLITE_INTEGER;
        v.integer = t == 9 ? 1 : 0;
    } else {
        v.type = t % 2 == 0 ? SQLITE_BLOB : SQLITE_TEXT;
        v.bytes.assign(reinterpret_cast<const char*>(body), SerialSize(t));
    }
    return row;
}

class Scanner {
  public:
    explicit Scanner(const PageSource& pages) : pages_(pages) {}

    /// Marks the pages of the free list named in a sound header: they hold no live rows (and
    /// once freed may hold old ones). A list that does not add up to the header's count is
    /// damaged itself, and skips nothing: a live page listed by mistake would be lost unseen.
    void SkipFreeList(const uint8_t* header) {
        uint32_t trunk = Be32(header + 32);
        const uint32_t perTrunk = pages_.usable() / 4 - 2;
        std::vector<uint8_t> page;
        bool sound = true;
        while (sound && trunk != 0) {
            sound = trunk <= pages_.pageCount() && free_.insert(trunk).second &&
                    pages_.Read(trunk, &page);
            if (!sound) break;
            uint32_t leaves = Be32(page.data() + 4);
            sound = leaves <= perTrunk;
            for (uint32_t i = 0; sound && i < leaves; ++i) {
                uint32_t leaf = Be32(page.data() + 8 + 4 * i);
                sound = leaf >= 2 && leaf <= pages_.pageCount() && free_.insert(leaf).second;
            }
            trunk = Be32(page.data());
        }
        if (!sound || free_.size() != Be32(header + 36)) free_.clear();
    }

    /// Scans pages 2 to `limit` (page 1 holds the schema, never a row of the table).
    PageSalvage Scan(uint32_t limit) {
        const uint32_t count = std::min(pages_.pageCount(), limit);
        const std::vector<uint32_t> present = pages_.PresentPages(count);
        // Pages the database holds that neither file has were cut off.
        if (count > 1) result_.unreadablePages += count - 1 - present.size();
        std::vector<uint8_t> page;
        std::vector<uint32_t> unknown;  // pages that are no b-tree page
        for (uint32_t n : present) {
            if (free_.count(n)) continue;
            if (!pages_.Read(n, &page)) {
                ++result_.unreadablePages;  // cut off inside the page
                continue;
            }
            uint8_t type = page[0];
            if (type == kIndexLeaf || type == kIndexInterior) {
                if (!ScanIndexPage(page, type == kIndexInterior)) unknown.push_back(n);
            } else if (type != kTableLeaf && type != kTableInterior) {
                unknown.push_back(n);
            }
        }
        // Overflow pages are only known once the cells that start their chains were read.
        for (uint32_t n : unknown)
            if (!overflow_.count(n)) ++result_.unreadablePages;
        return std::move(result_);
    }

  private:
    // False when the page's own header is beyond use.
    bool ScanIndexPage(const std::vector<uint8_t>& page, bool interior) {
        const uint32_t usable = pages_.usable();
        const std::size_t header = interior ? 12 : 8;
        const std::size_t cells = Be16(page.data() + 3);
        const std::size_t pointersEnd = header + 2 * cells;
        if (pointersEnd > usable) return false;
        for (std::size_t i = 0; i < cells; ++i) {
            std::size_t offset = Be16(page.data() + header + 2 * i);
            std::optional<SalvagedRow> row;
            if (offset >= pointersEnd && offset < usable) row = DecodeCell(page, offset, interior);
            if (!row) {
                ++result_.unreadableEntries;
            } else if (keys_.insert(row->key).second) {
                result_.rows.push_back(std::move(*row));
            }
        }
        return true;
    }

    std::optional<SalvagedRow> DecodeCell(const std::vector<uint8_t>& page, std::size_t offset,
                                          bool interior) {
        const uint32_t usable = pages_.usable();
        const uint8_t* p = page.data() + offset;
        const uint8_t* end = page.data() + usable;
        if (interior) {
            if (end - p < 4) return std::nullopt;
            p += 4;  // the left child's page number
        }
        uint64_t size = 0;
        std::size_t n = GetVarint(p, end, &size);
        if (n == 0 || size > kMaxPayload) return std::nullopt;
        p += n;
        // How much of the payload an index cell keeps on its page; the rest overflows.
        const uint64_t maxLocal = (uint64_t{usable} - 12) * 64 / 255 - 23;
        const uint64_t minLocal = (uint64_t{usable} - 12) * 32 / 255 - 23;
        uint64_t local = size;
        if (size > maxLocal) {
            uint64_t k = minLocal + (size - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (static_cast<uint64_t>(end - p) < local) return std::nullopt;
        std::vector<uint8_t> payload(p, p + local);
        if (local < size) {
            if (static_cast<uint64_t>(end - p) < local + 4) return std::nullopt;
            if (!ReadOverflow(Be32(p + local), size, &payload)) return std::nullopt;
        }
        return DecodeRecord(payload);
    }

    bool ReadOverflow(uint32_t next, uint64_t size, std::vector<uint8_t>* payload) {
        std::unordered_set<uint32_t> chain;
        std::vector<uint8_t> page;
        const uint32_t room = pages_.usable() - 4;
        while (payload->size() < size) {
            if (next < 2 || next > pages_.pageCount() || !chain.insert(next).second) return false;
            if (!pages_.Read(next, &page)) return false;
            overflow_.insert(next);
            uint64_t take = std::min<uint64_t>(room, size - payload->size());
            payload->insert(payload->end(), page.begin() + 4, page.begin() + 4 + take);
            next = Be32(page.data());
        }
        return true;
    }

    const PageSource& pages_;
    PageSalvage result_;
    std::unordered_set<std::string> keys_;
    std::unordered_set<uint32_t> free_;
    std::unordered_set<uint32_t> overflow_;
};

}  // namespace

PageSalvage SalvagePages(const std::string& path) {
    PageSalvage result;
    ReadOnlyFile main(path);
    if (!main.open()) {
        result.failure = std::strerror(main.error());
        return result;
    }
    ReadOnlyFile wal(path + "-wal");  // absent is fine
    std::optional<WalHeader> walHeader = ReadWalHeader(wal);

    std::array<uint8_t, kHeaderSize> header{};
    bool soundHeader = main.Read(0, header.data(), header.size()) &&
                       std::memcmp(header.data(), kMagic, sizeof kMagic) == 0;
    uint32_t pageSize = 0;
    uint32_t reserved = 0;
    if (soundHeader) {
        uint32_t stated = Be16(header.data() + 16);
        pageSize = stated == 1 ? 65536 : stated;
        reserved = header[20];
        soundHeader = ValidPageSize(pageSize) && reserved < pageSize / 2;
        // The store writes UTF-8 only; texts in another encoding are not its rows.
        uint32_t encoding = Be32(header.data() + 56);
        if (soundHeader && encoding != 1) {
            result.failure = "the texts are not UTF-8";
            return result;
        }
    }
    if (!soundHeader) {
        pageSize = walHeader ? walHeader->pageSize : 0;
        reserved = 0;
    }

    auto scan = [&](uint32_t size, uint32_t reservedBytes, uint32_t limit) {
        PageSource pages(main, wal, size, reservedBytes);
        if (walHeader) pages.UseWal(*walHeader);
        // The newest header is page 1 as the log has it, when that copy is sound.
        std::vector<uint8_t> first;
        const uint8_t* current = nullptr;
        if (soundHeader) {
            current = header.data();
            if (pages.Read(1, &first) && std::memcmp(first.data(), kMagic, sizeof kMagic) == 0)
                current = first.data();
        }
        pages.SetPageCount(current);
        Scanner scanner(pages);
        if (current) scanner.SkipFreeList(current);
        return scanner.Scan(limit);
    };

    if (pageSize == 0) {
        // Nothing names the page size: take the one under which the most rows decode.
        std::size_t best = 0;
        pageSize = kPageSizes[0];
        for (uint32_t candidate : kPageSizes) {
            std::size_t rows = scan(candidate, 0, kGuessPages).rows.size();
            if (rows > best) {
                best = rows;
                pageSize = candidate;
            }
        }
    }
    return scan(pageSize, reserved, UINT32_MAX);
}

}  // namespace kelp::store_detail
