#include "platform/IniDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using platform::IniDocument;

namespace {

// Everything a reader can ask of a document.
std::string Describe(const IniDocument& doc, const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& section : doc.SectionNames()) {
        out += "[" + section + "]";
        for (const std::string& key : doc.KeyNames(section))
            out += " " + key + "=" + *doc.Value(section, key);
        for (const std::string& line : doc.SectionLines(section))
            out += " |" + line;
        out += "\n";
        for (const std::string& key : keys)
            if (const std::string* value = doc.Value(section, key))
                out += " " + key + ":" + *value;
    }
    return out;
}

} // namespace

// Edits keep the document's index as a fresh read of its bytes would build it, whatever the file
// held: a seeded walk of edits over files with sections named twice, keys named twice, comments,
// blank lines and a last line without its end; after every step the document answers as its own
// bytes read anew, and a copy answers as the document it was copied from.
TEST(IniDocument, EditsAnswerAsTheirBytesReadAnew) {
    const std::vector<std::string> sections = {"UserSetup", "usersetup", "Status", "New", "A b"};
    const std::vector<std::string> keys = {"K", "k", "Key2", "Other", "X"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
        IniDocument doc = IniDocument::Parse(
            "; settings\r\n[UserSetup]\r\nK=1\r\n\r\n[Status]\r\nRunning=1\r\n[USERSETUP]\r\n"
            "Key2=2\r\nK=3\r\ntext line\r\n; note\r\n\r\n[Status]\r\nX=4");
        for (int step = 0; step < 60; ++step) {
            const std::string section = pick(sections);
            const std::string key = pick(keys);
            switch (rng() % 6) {
            case 0:
            case 1:
            case 2:
                doc.SetValue(section, key, std::to_string(rng() % 5));
                break;
            case 3:
                doc.DeleteKey(section, key);
                break;
            case 4:
                doc.ReplaceSection(section, {key + "=r", "free text"});
                break;
            case 5:
                if (rng() % 4 == 0)
                    doc.DeleteSection(section);
                break;
            }
            const std::string bytes = doc.Serialize();
            ASSERT_EQ(Describe(doc, keys), Describe(IniDocument::Parse(bytes), keys))
                << "step " << step << "\n"
                << bytes;
            IniDocument copy = doc;
            ASSERT_EQ(Describe(copy, keys), Describe(doc, keys));
            ASSERT_EQ(copy.Serialize(), bytes);
        }
    }
}
