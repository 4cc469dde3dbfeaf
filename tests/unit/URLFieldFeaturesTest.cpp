// An entry's URL with its placeholders filled in from the entry's own fields,
// for plain and for encrypted entries.
#include "URLFieldFeatures.h"

#include "TestSupport.h"
#include "security/Util.h"

namespace {

struct Fields {
    std::string userName, password, notes;
};

struct UrlCase {
    const char* label;
    std::string url;
    Fields fields;
    std::string plainResult;      // a plain entry
    std::string encryptedResult;  // the same entry stored encrypted
};

std::ostream& operator<<(std::ostream& os, const UrlCase& c) { return os << c.label; }

const Fields kAnn{"ann", "s3cret", "note"};

}  // namespace

class UrlFieldTest : public MasterPasswordFixture {
protected:
    tTreeNode plainEntry(const Fields& f, const std::string& url = "") {
        tTreeNode e = makeEntry("Site");
        e.userName = f.userName;
        e.password = f.password;
        e.notes = f.notes;
        e.url = url;
        return e;
    }
    // Every non-empty field encrypted under its own salt, as a saved entry is.
    tTreeNode encryptedEntry(const Fields& f, const std::string& url = "") {
        tTreeNode e = plainEntry(f, url);
        security::encrypt(e.password, e.password, e.passwordSalt);
        security::encrypt(e.userName, e.userName, e.userNameSalt);
        security::encrypt(e.notes, e.notes, e.notesSalt);
        security::encrypt(e.url, e.url, e.urlSalt);
        e.encrypted = true;
        return e;
    }
    std::string filled(std::string url, const tTreeNode& e) {
        std::string copy = buildUrl(url, e);
        EXPECT_EQ(copy, url) << "the returned copy differs from the URL changed in place";
        return url;
    }
};

class BuildUrlTest : public UrlFieldTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(BuildUrlTest, FillsThePlaceholdersOfPlainAndEncryptedEntries) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(filled(c.url, plainEntry(c.fields)), c.plainResult) << "plain entry";
    EXPECT_EQ(filled(c.url, encryptedEntry(c.fields)), c.encryptedResult) << "encrypted entry";
}

INSTANTIATE_TEST_SUITE_P(
    Urls, BuildUrlTest,
    ::testing::Values(
        UrlCase{"NoPlaceholders", "https://example.org/login?x=1", kAnn, "https://example.org/login?x=1",
                "https://example.org/login?x=1"},
        UrlCase{"BraceSpelling", "https://h/?u={USERNAME}&p={PASSWORD}&n={NOTES}", kAnn,
                "https://h/?u=ann&p=s3cret&n=note", "https://h/?u=ann&p=s3cret&n=note"},
        UrlCase{"PercentSpelling", "ftp://%USERNAME%:%PASSWORD%@host/%NOTES%", kAnn, "ftp://ann:s3cret@host/note",
                "ftp://ann:s3cret@host/note"},
        UrlCase{"BothSpellingsAndRepeats", "{USERNAME}%USERNAME%{USERNAME}/{PASSWORD}%PASSWORD%", kAnn,
                "annannann/s3crets3cret", "annannann/s3crets3cret"},
        UrlCase{"OnlyPlaceholders", "{USERNAME}{PASSWORD}{NOTES}", kAnn, "anns3cretnote", "anns3cretnote"},
        UrlCase{"OnePlaceholderAlone", "%PASSWORD%", kAnn, "s3cret", "s3cret"},
        UrlCase{"CaseMatters", "{username}/%Password%/{NOTES }", kAnn, "{username}/%Password%/{NOTES }",
                "{username}/%Password%/{NOTES }"},
        UrlCase{"ValuesGoInUnescaped", "u={USERNAME}&p={PASSWORD}", Fields{"a b", "x&y=%20\"'", ""},
                "u=a b&p=x&y=%20\"'", "u=a b&p=x&y=%20\"'"},
        UrlCase{"EmptyFieldsLeaveNothing", "a{USERNAME}b%PASSWORD%c{NOTES}d", Fields{"", "", ""}, "abcd", "abcd"},
        UrlCase{"OnlyPlaceholdersOfEmptyFields", "{USERNAME}%NOTES%{PASSWORD}", Fields{"", "", ""}, "", ""},
        UrlCase{"UserNameHoldingItsPlaceholderGoesInOnce", "u={USERNAME}&v=%USERNAME%",
                Fields{"x{USERNAME}y", "pw", ""}, "u=x{USERNAME}y&v=x{USERNAME}y", "u=x{USERNAME}y&v=x{USERNAME}y"},
        // A plain entry fills the notes before the password, an encrypted one
        // the password before the notes.
        UrlCase{"NotesHoldingThePasswordPlaceholder", "q={NOTES}", Fields{"ann", "s3cret", "see {PASSWORD}"},
                "q=see s3cret", "q=see {PASSWORD}"},
        UrlCase{"UserNameHoldingTheNotesPlaceholder", "{USERNAME}", Fields{"%NOTES%", "pw", "n"}, "n", "n"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

TEST_F(UrlFieldTest, UrlWithoutPlaceholdersLogsEachPlaceholderAsNotFound) {
    std::string url = "https://example.org/";
    filled(url, plainEntry(kAnn));
    for (const char* p : {"{USERNAME}", "%USERNAME%", "{PASSWORD}", "%PASSWORD%", "{NOTES}", "%NOTES%"})
        EXPECT_EQ(log.count(std::string(p) + " not found"), 1) << p;
}

TEST_F(UrlFieldTest, EntryUrlIsThePlainUrl) {
    const std::string url = "https://bank.example/login?user={USERNAME}";
    tTreeNode encrypted = encryptedEntry(kAnn, url);
    ASSERT_NE(encrypted.url, url);
    EXPECT_EQ(entryUrl(encrypted), url);
    EXPECT_EQ(entryUrl(plainEntry(kAnn, url)), url);
    EXPECT_EQ(entryUrl(encryptedEntry(kAnn, "")), "");
    EXPECT_TRUE(log.has(eInformation, "Given URL (" + std::to_string(url.size()) + " characters)"));
}

TEST_F(UrlFieldTest, NoValueReachesTheLog) {
    const Fields f{"userQ7zk", "passQ7zk", "notesQ7zk"};
    const std::string url = "https://hostQ7zk/?a={USERNAME}&b=%PASSWORD%&c={NOTES}";
    for (bool encrypted : {false, true}) {
        tTreeNode e = encrypted ? encryptedEntry(f, url) : plainEntry(f, url);
        std::string given = entryUrl(e);
        buildUrl(given, e);
        EXPECT_EQ(given, "https://hostQ7zk/?a=userQ7zk&b=passQ7zk&c=notesQ7zk");
    }
    ASSERT_FALSE(log.lines.empty());
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.message.find("Q7zk"), std::string::npos) << line.message;
    }
}
