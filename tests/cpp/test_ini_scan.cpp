// Section scanning of configuration texts: section starts, region lines,
// "key = value" lines, the section walk, selected sections and key pattern hits.
#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "check.hpp"
#include "config/section_scan.hpp"

using namespace morvane::ini;

namespace {

// Obviously correct versions, byte by byte, to check the fast ones against.
size_t slow_next_section_start(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] != '[') continue;
        if (i == 0 || text[i - 1] == '\n' || text[i - 1] == ' ') return i + 1;
    }
    return text.empty() ? 0 : text.size() - 1;
}

struct SlowHit {
    size_t at, equals, line_start, line_end;
};

std::vector<SlowHit> slow_hits(const std::string& text, size_t begin, size_t end, const std::string& p) {
    std::vector<SlowHit> hits;
    size_t pos = end;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == '\n') {
            pos = i;
            break;
        }
    }
    if (p.empty()) return hits;
    while (true) {
        size_t at = std::string::npos;
        for (size_t i = pos; i + p.size() <= end; ++i) {
            if (text.compare(i, p.size(), p) == 0) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos) return hits;
        size_t le = end;
        for (size_t i = at + 1; i < end; ++i) {
            if (text[i] == '\n') {
                le = i;
                break;
            }
        }
        size_t eq = le;
        for (size_t i = at + 1; i < le; ++i) {
            if (text[i] == '=') {
                eq = i;
                break;
            }
        }
        size_t ls = 0;
        for (size_t i = at; i > 0; --i) {
            if (text[i - 1] == '\n') {
                ls = i;
                break;
            }
        }
        hits.push_back({at, eq, ls, le});
        pos = eq;
    }
}

std::vector<std::string> lines_of(std::string_view text, size_t begin, size_t end) {
    std::vector<std::string> lines;
    LineScan scan = start_line_scan(text, begin, end);
    std::string_view line;
    while (next_line(scan, line)) lines.emplace_back(line);
    return lines;
}

struct WalkedSection {
    std::string name;
    bool closed;
    size_t begin, end;
};

std::vector<WalkedSection> walk(std::string_view text) {
    std::vector<WalkedSection> out;
    SectionWalk w = start_section_walk(text);
    SectionHeader h{};
    while (next_section(w, h)) out.push_back({std::string(h.name), h.closed, h.begin, h.end});
    return out;
}

std::vector<PatternHit> hits_of(std::string_view text, size_t begin, size_t end, std::string_view p) {
    std::vector<PatternHit> hits;
    PatternScan scan = start_pattern_scan(text, begin, end, p);
    PatternHit hit{};
    while (next_pattern_hit(scan, hit) && hits.size() < 10000) hits.push_back(hit);
    return hits;
}

void section_starts() {
    CHECK_EQ(next_section_start("x\n[a]\n", 0), size_t{3});
    CHECK_EQ(next_section_start("x = [1, 2]\n", 0), size_t{5});       // after a space
    CHECK_EQ(next_section_start("x = y[1]\n", 0), size_t{8});         // mid-value: none, length - 1
    CHECK_EQ(next_section_start("x=y[1]\n[b]\n", 0), size_t{8});
    CHECK_EQ(next_section_start("[a]\n", 0), size_t{1});              // the text's first byte
    CHECK_EQ(next_section_start("\t[a]\n", 0), size_t{4});            // a tab is not a space
    CHECK_EQ(next_section_start("", 0), size_t{0});
    CHECK_EQ(next_section_start("ab\n", 7), size_t{2});               // from past the end

    std::mt19937 random(7);
    const char alphabet[] = "[] \nx";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 12, ' ');
        for (char& c : text) c = alphabet[random() % 5];
        for (size_t from = 0; from <= text.size(); ++from) {
            CHECK_EQ(next_section_start(text, from), slow_next_section_start(text, from));
        }
    }
}

void trimming() {
    CHECK_EQ(trim_blanks(" \t a b\t "), std::string_view("a b"));
    CHECK_EQ(trim_blanks(" \t "), std::string_view(""));
    CHECK_EQ(trim_blanks("x\r"), std::string_view("x\r"));  // a carriage return is not a blank
}

void line_numbers() {
    const std::string text = "[s]\r\na = 1\rb\n\nc = 2";
    CHECK_EQ(line_number_at(text, 0), size_t{1});
    CHECK_EQ(line_number_at(text, 4), size_t{1});   // the LF of a CR LF still ends line 1
    CHECK_EQ(line_number_at(text, 5), size_t{2});
    CHECK_EQ(line_number_at(text, 11), size_t{2});  // a lone CR breaks no line
    CHECK_EQ(line_number_at(text, 13), size_t{3});  // an empty line
    CHECK_EQ(line_number_at(text, 14), size_t{4});
    CHECK_EQ(line_number_at(text, text.size()), size_t{4});
    CHECK_EQ(line_number_at(text, std::string::npos), size_t{4});  // past the end: every line feed counted
    CHECK_EQ(line_number_at("", 0), size_t{1});

    // The readers scan a file's text with a line feed in front: the n-th line
    // they see starts at an offset of the text that is on line n.
    std::mt19937 random(7);
    const char alphabet[] = "ab=\n\r[] ";
    for (int round = 0; round < 300; ++round) {
        std::string file_text;
        const size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) file_text += alphabet[random() % (sizeof alphabet - 1)];
        const std::string prefixed = "\n" + file_text;
        LineScan scan = start_line_scan(prefixed, 0, prefixed.size());
        std::string_view line;
        size_t number = 0;
        while (next_line(scan, line)) {
            ++number;
            const auto offset = static_cast<size_t>(line.data() - prefixed.data()) - 1;
            CHECK_EQ(line_number_at(file_text, offset), number);
        }
    }
}

void region_lines() {
    const std::string text = "[a] x = 1\ny = 2\nz = 3\n";
    // The rest of the header line is not a line of the region.
    CHECK(lines_of(text, 3, text.size()) == (std::vector<std::string>{"y = 2", "z = 3", ""}));
    // The end cuts the last line.
    CHECK(lines_of(text, 3, 13) == (std::vector<std::string>{"y ="}));
    // Empty regions: begin past end, no line feed inside.
    CHECK(lines_of(text, 12, 5).empty());
    CHECK(lines_of(text, 0, 5).empty());
    // A region from 0 of a text with a line feed in front reads its first line.
    CHECK(lines_of("\na = 1\n", 0, 6) == (std::vector<std::string>{"a = 1"}));
}

void entry_lines() {
    struct Case {
        const char* line;
        bool yields;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a = 1 # note", true, "a", "1"},
        {"# a = 1", false, "", ""},
        {"a = b = c", true, "a", "b = c"},
        {"a =", false, "", ""},
        {"a = \t ", false, "", ""},
        {"=5", false, "", ""},
        {" =5", true, "", "5"},
        {"; x = 1", true, "; x", "1"},
        {"a # = 1", false, "", ""},
        {"", false, "", ""},
        {"\xEF\xBB\xBFk = v", true, "\xEF\xBB\xBFk", "v"},
        {"k = v\r", true, "k", "v\r"},
    };
    for (const Case& c : cases) {
        const auto entry = parse_entry_line(c.line);
        CHECK_EQ(entry.has_value(), c.yields);
        if (entry && c.yields) {
            CHECK_EQ(entry->key, std::string_view(c.key));
            CHECK_EQ(entry->value, std::string_view(c.value));
        }
    }
    const auto with_nul = parse_entry_line(std::string_view("k\0 = v\0w", 8));
    CHECK(with_nul.has_value());
    if (with_nul) {
        CHECK_EQ(with_nul->key, std::string_view("k\0", 2));
        CHECK_EQ(with_nul->value, std::string_view("v\0w", 3));
    }
}

void section_walk() {
    const std::string text = "lead = 0\n[a]\nx = y[1]\n[b]\ny = 2\n";
    const auto found = walk(text);
    CHECK_EQ(found.size(), size_t{2});
    if (found.size() == 2) {
        CHECK_EQ(found[0].name, std::string("a"));
        CHECK_EQ(found[0].begin, size_t{11});
        CHECK_EQ(found[0].end, size_t{23});  // one past the next header's "["
        CHECK_EQ(found[1].name, std::string("b"));
        CHECK_EQ(found[1].end, text.size() - 1);
    }
    // A "[" after a space opens a section named by the text up to the next "]".
    const auto split = walk("[a]\nx = [1, 2]\n");
    CHECK_EQ(split.size(), size_t{2});
    if (split.size() == 2) CHECK_EQ(split[1].name, std::string("1, 2"));
    // Names keep their spaces.
    const auto spaced = walk("[ a ]\n");
    CHECK(spaced.size() == 1 && spaced[0].name == " a ");
    // A "[" with no "]": the name runs to the end, and the walk ends there.
    const auto open = walk("[a]\n[b\nx = 1\n[c]\n");
    CHECK_EQ(open.size(), size_t{3});
    if (open.size() == 3) {
        CHECK_EQ(open[1].name, std::string("b\nx = 1\n[c"));  // "[b" runs to the "]" of "[c]"
        CHECK(open[1].begin > open[1].end);                   // so its region is empty
        CHECK_EQ(open[2].name, std::string("c"));
    }
    const auto unclosed = walk("[a]\nk = v\n[tail\nx = 1\n");
    CHECK_EQ(unclosed.size(), size_t{2});
    if (unclosed.size() == 2) {
        CHECK(!unclosed[1].closed);
        CHECK_EQ(unclosed[1].name, std::string("tail\nx = 1\n"));
    }
    CHECK(walk("no headers\n").empty());
    // Many headers and one far "]": every header is seen, each name runs to it.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "[s\n";
    many += "]\n";
    const auto all = walk(many);
    CHECK_EQ(all.size(), size_t{20000});
    if (!all.empty()) CHECK_EQ(all.back().name, std::string("s\n"));
}

void selected_sections() {
    const std::string text = "x = [db]\n[db]\nhost = a\n[web]\nport = 1\n";
    // The first occurrence counts, even inside a value.
    const auto first = find_selected_section(text, "db");
    CHECK(first.has_value());
    if (first) {
        CHECK_EQ(first->begin, size_t{7});
        CHECK_EQ(first->end, size_t{9});  // stops before the "[" of the next line starting with "["
    }
    const auto web = find_selected_section(text, "web");
    CHECK(web.has_value());
    if (web) {
        CHECK_EQ(web->begin, size_t{27});
        CHECK_EQ(web->end, text.size());
    }
    CHECK(!find_selected_section(text, "d").has_value());
    CHECK(!find_selected_section("[db", "db").has_value());
    CHECK(find_selected_section("[]\n", "").has_value());

    // Leading region: text before the first header plus the first section.
    const std::string prefixed = "\nlead = 1\n[a]\nx = 1\n[b]\ny = 2\n";
    CHECK_EQ(leading_region_end(prefixed), size_t{21});
    CHECK_EQ(leading_region_end("\nno headers\n"), size_t{11});
}

void pattern_hits() {
    const std::string text = "[s]\nhostname = x\nhost = 1 # c\nx = host\nhost=2\n";
    const auto hits = hits_of(text, 3, text.size(), "host");
    CHECK_EQ(hits.size(), size_t{4});
    if (hits.size() == 4) {
        CHECK_EQ(hit_line_key(text, hits[0]), std::string_view("hostname"));
        CHECK_EQ(hits[1].value, std::string_view("1 # c"));  // "#" belongs to the value
        CHECK_EQ(hit_line_key(text, hits[1]), std::string_view("host"));
        CHECK(hits[2].value.empty());  // no "=" after the hit
        CHECK_EQ(hits[3].value, std::string_view("2"));
    }
    // An empty pattern finds nothing; patterns made of "=" and line feeds move on.
    CHECK(hits_of(text, 0, text.size(), "").empty());
    CHECK_EQ(hits_of("\na==b\n", 0, 6, "=").size(), size_t{2});
    CHECK_EQ(hits_of("\n\n\n", 0, 3, "\n").size(), size_t{3});
    // A hit must lie wholly before the end.
    CHECK(hits_of("\nhost = 1\n", 0, 3, "host").empty());
    // A line of megabytes with a hit at every other byte: every hit, each with its whole line.
    std::string long_line = "\n";
    for (int i = 0; i < 1000000; ++i) long_line += "a=";
    const auto many = hits_of(long_line, 0, long_line.size(), "a");
    CHECK_EQ(many.size(), size_t{10000});  // hits_of stops collecting at 10000
    PatternScan all = start_pattern_scan(long_line, 0, long_line.size(), "a");
    PatternHit hit{};
    size_t count = 0;
    while (next_pattern_hit(all, hit)) {
        ++count;
        if (hit.line_start != 1 || hit.line_end != long_line.size()) break;
    }
    CHECK_EQ(count, size_t{1000000});

    std::mt19937 random(11);
    const char alphabet[] = "a=\n b";
    const std::string patterns[] = {"a", "=", "\n", "a=", "=a", "ab", "\na", "a\n", "\n=", "aa", ""};
    for (int round = 0; round < 3000; ++round) {
        std::string body(random() % 16, ' ');
        for (char& c : body) c = alphabet[random() % 5];
        const size_t begin = body.empty() ? 0 : random() % body.size();
        const size_t end = random() % (body.size() + 1);
        for (const std::string& p : patterns) {
            const auto fast = hits_of(body, begin, end, p);
            const auto slow = slow_hits(body, begin, end, p);
            CHECK_EQ(fast.size(), slow.size());
            for (size_t i = 0; i < fast.size() && i < slow.size(); ++i) {
                CHECK_EQ(fast[i].at, slow[i].at);
                CHECK_EQ(fast[i].equals, slow[i].equals);
                CHECK_EQ(fast[i].line_end, slow[i].line_end);
                CHECK_EQ(fast[i].line_start, slow[i].line_start);
            }
        }
    }
}

// A CR directly before the line feed that ends a line belongs to the line
// break, in the lines of a region and in the values of pattern hits; a CR
// anywhere else stays.
void windows_line_ends() {
    const std::string text = "[s]\r\nport = 5432\r\nname = a\rb\r\nlone = c\r\r\n\r\nlast = 1\r\n";
    CHECK(lines_of(text, 3, text.size() - 1) ==
          (std::vector<std::string>{"port = 5432", "name = a\rb", "lone = c\r", "", "last = 1"}));
    // The region's end is the text's final line feed: the last line ends at it.
    CHECK(lines_of("\nk = v\r\n", 0, 7) == (std::vector<std::string>{"k = v"}));
    // A region cut before a line feed keeps a CR at its end.
    CHECK(lines_of("\nk = v\rw\n", 0, 7) == (std::vector<std::string>{"k = v\r"}));

    const auto port = hits_of(text, 3, text.size() - 1, "port");
    CHECK(port.size() == 1 && port[0].value == "5432" && hit_line_key(text, port[0]) == "port");
    const auto name = hits_of(text, 3, text.size() - 1, "name");
    CHECK(name.size() == 1 && name[0].value == "a\rb");
    const auto lone = hits_of(text, 3, text.size() - 1, "lone");
    CHECK(lone.size() == 1 && lone[0].value == "c\r");
    // Nothing but the CR after the "=": an empty value.
    const auto bare = hits_of("\nk =\r\n", 0, 6, "k");
    CHECK(bare.size() == 1 && bare[0].value.empty());
    // A pattern that ends in the CR still finds its hit; the value is empty.
    const auto into_break = hits_of("\nk = v\r\n", 0, 8, "v\r");
    CHECK(into_break.size() == 1 && into_break[0].value.empty());
}

// A text past 4 GiB, mapped without committing memory (untouched pages read as
// zero bytes), with its only header beyond the 32-bit range.
void offsets_past_4_gib() {
    const size_t size = (size_t{1} << 32) + (size_t{1} << 20);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        std::printf("offsets_past_4_gib: no mapping, skipped\n");
        return;
    }
    char* data = static_cast<char*>(mapped);
    const size_t at = (size_t{1} << 32) + 4096;
    const char tail[] = "\n[far]\nk = v\n";
    std::memcpy(data + at, tail, sizeof tail - 1);
    data[size - 1] = '\n';
    const std::string_view text(data, size);

    CHECK_EQ(next_section_start(text, 0), at + 2);
    const auto found = walk(text);
    CHECK_EQ(found.size(), size_t{1});
    if (found.size() == 1) {
        CHECK_EQ(found[0].name, std::string("far"));
        CHECK_EQ(found[0].begin, at + 5);
        CHECK_EQ(found[0].end, size - 1);
        CHECK(lines_of(text, found[0].begin, found[0].end).front() == "k = v");
    }
    const auto region = find_selected_section(text, "far");
    CHECK(region.has_value() && region->begin == at + 5 && region->end == size);
    const auto hits = hits_of(text, at, size, "k");
    CHECK(hits.size() == 1 && hits[0].at == at + 7 && hits[0].value == "v");
    munmap(mapped, size);
}

}  // namespace

int main() {
    section_starts();
    trimming();
    line_numbers();
    region_lines();
    entry_lines();
    section_walk();
    selected_sections();
    pattern_hits();
    windows_line_ends();
    offsets_past_4_gib();
    return check::report("test_ini_scan");
}
