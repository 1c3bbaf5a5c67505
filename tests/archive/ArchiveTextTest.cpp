// The archive's text conversions, hashes, times and locations.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "archive/Archive.h"
#include "archive/ArchiveTime.h"
#include "archive/PostgresLocation.h"
#include "data/Latin1Utf8.h"
#include "data/MeasurementText.h"
#include "jobs/DownloadHash.h"
#include "support/TempFolder.h"
#include "support/Throws.h"

namespace {

TEST(Latin1Text, EveryByteGoesToUtf8AndBack) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
    EXPECT_EQ(utf8.substr(128 + 2 * (0xE9 - 0x80), 2), "\xC3\xA9");  // é
    EXPECT_EQ(utf8.substr(128, 2), "\xC2\x80");
    EXPECT_EQ(utf8.substr(utf8.size() - 2), "\xC3\xBF");  // ÿ
    EXPECT_EQ(Utf8ToLatin1(utf8), all);
}

TEST(Latin1Text, UnderstandsWhatALatin1TextNeverHolds) {
    for (const std::string& text : {std::string("\xE2\x82\xAC"),  // the euro sign, U+20AC
                                    std::string("\xC5\x81"),      // Ł, U+0141
                                    std::string("\xC0\x80"),      // an overlong zero
                                    std::string("\xC1\xBF"),      // an overlong '?'
                                    std::string("a\xC3"),         // cut short
                                    std::string("\xC3(x"),        // no continuation byte
                                    std::string("\x80"),          // a lone continuation
                                    std::string("\xFF")}) {
        EXPECT_EQ(Utf8ToLatin1(text), std::nullopt) << testing::PrintToString(text);
    }
    EXPECT_EQ(Utf8ToLatin1(""), "");
    EXPECT_EQ(Utf8ToLatin1("K\xC3\xB6ln"), "K\xF6ln");
}

TEST(DownloadHash, IsTheSha256OfTheMeasurementFileText) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The text is 1@"a@b"@1310@-3.52^2@1@850@0.3@-1^ (an absolute reading has no reference).
    EXPECT_EQ(
        DownloadSha256({{"1", "a@b", 1310, -3.52, 99, false}, {"2", "1", 850, 0.3, -1, true}}),
        "6d9b84bb015d8ec947d2510c582fc27f7888761e3f914d4aa4f01006e0d20afe");
}

TEST(DownloadHash, OfReadingsIsOfTheirRecordsWhateverTheirDirection) {
    const std::vector<TStoredReading> readings{
        {{"1", "a@b", 1310, -3.52, 99, false}, TDirection::AToB},
        {{"2", "1", 850, 0.3, -1, true}, TDirection::BToA}};
    EXPECT_EQ(ReadingsSha256(readings),
              "6d9b84bb015d8ec947d2510c582fc27f7888761e3f914d4aa4f01006e0d20afe");
    // A download without a hash gets its readings'.
    TDownload download;
    download.Readings = readings;
    EXPECT_EQ(DownloadHashFor("J", download),
              "6d9b84bb015d8ec947d2510c582fc27f7888761e3f914d4aa4f01006e0d20afe");
}

// Hashed a few thousand at a time, the readings give the whole text's hash, and a reading the
// file cannot hold is refused naming its row in the whole download.
TEST(DownloadHash, OfManyReadingsIsTheWholeTextsAndRefusesByTheirRow) {
    const char* const names[] = {"1", "a@b", "x y", "\"q", "K\xE4", "r^s", ""};
    TMeraniaArray records;
    std::vector<TStoredReading> readings;
    for (int i = 0; i < 4096 * 2 + 5; ++i) {
        records.push_back({names[i % 7], names[(i / 7) % 7], 1310.0 + i, -0.01 * i,
                           i % 3 == 0 ? -2.5 : 0.0, i % 3 == 0});
        readings.push_back({records.back(), TDirection::AToB});
    }
    EXPECT_EQ(ReadingsSha256(readings), DownloadSha256(records));
    records[5000].Fiber = "a\tb";
    readings[5000].Record.Fiber = "a\tb";
    std::string expected;
    try {
        DownloadSha256(records);
    } catch (const EUnsavableText& error) {
        expected = error.what();
    }
    EXPECT_NE(expected.find("row 5001"), std::string::npos) << expected;
    EXPECT_THROW_MESSAGE(ReadingsSha256(readings), EUnsavableText, expected);
}

TEST(DownloadHash, HashesTheMetersLatin1Bytes) {
    // Of K\xE4@1@1550@-0.5^ itself, not of its UTF-8 form.
    EXPECT_EQ(DownloadSha256({{"K\xE4", "1", 1550, -0.5, 0, false}}),
              "94ca78f0aed5958ac3f0aac9556fe9d4756145751f91a6780074cdd959b8a4b7");
}

TEST(ArchiveTime, IsFixedWidthUtcWithMicroseconds) {
    using namespace std::chrono;
    const sys_days day = year(2026) / December / 7;
    EXPECT_EQ(ArchiveTimeText(day + hours(19) + minutes(55) + seconds(36) + microseconds(123456)),
              "2026-12-07T19:55:36.123456Z");
    EXPECT_EQ(ArchiveTimeText(sys_days(year(1970) / January / 1) + microseconds(7)),
              "1970-01-01T00:00:00.000007Z");
    EXPECT_EQ(ArchiveTimeText(sys_days(year(1969) / December / 31) + hours(23) + minutes(59) +
                              seconds(59) + microseconds(999999)),
              "1969-12-31T23:59:59.999999Z");
}

// Sets or removes environment variables for one test, restoring them afterwards.
class TEnvironment {
public:
    ~TEnvironment() noexcept {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ArchiveLocation, GivenThenEnvironmentThenDataHome) {
    TEnvironment environment;
    environment.Set("HOME", "/home/jana");
    environment.Set("MERIDAX_ARCHIVE", "/srv/team.sqlite");
    environment.Set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(ArchiveLocation("given.sqlite"), "given.sqlite");
    EXPECT_EQ(ArchiveLocation(""), "/srv/team.sqlite");
    environment.Set("MERIDAX_ARCHIVE", "");
    EXPECT_EQ(ArchiveLocation(""), "/data/meridax/archive.sqlite");
    environment.Set("MERIDAX_ARCHIVE", std::nullopt);
    EXPECT_EQ(ArchiveLocation(""), "/data/meridax/archive.sqlite");
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative")}) {
        environment.Set("XDG_DATA_HOME", unset);
        EXPECT_EQ(ArchiveLocation(""), "/home/jana/.local/share/meridax/archive.sqlite")
            << testing::PrintToString(unset);
    }
}

TEST(ArchiveLocation, TheDefaultArchiveIsMadeInAPrivateFolder) {
    const TTempFolder home;
    TEnvironment environment;
    environment.Set("HOME", home.Path());
    environment.Set("MERIDAX_ARCHIVE", std::nullopt);
    environment.Set("XDG_DATA_HOME", std::nullopt);
    const std::string location = ArchiveLocation("");
    ASSERT_EQ(location, home.Path() + "/.local/share/meridax/archive.sqlite");
    const std::unique_ptr<TArchive> archive = OpenArchive(location);
    EXPECT_EQ(archive->Location(), location);
    EXPECT_FALSE(archive->IsReadOnly());
    for (const char* folder : {"/.local", "/.local/share", "/.local/share/meridax"}) {
        struct stat info {};
        ASSERT_EQ(::stat((home.Path() + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(location));
}

TEST(ArchiveLocation, DataHomeIsUsedWhenSet) {
    const TTempFolder data;
    TEnvironment environment;
    environment.Set("MERIDAX_ARCHIVE", std::nullopt);
    environment.Set("XDG_DATA_HOME", data.Path() + "/xdg");
    const std::unique_ptr<TArchive> archive = OpenArchive(ArchiveLocation(""));
    EXPECT_EQ(archive->Location(), data.Path() + "/xdg/meridax/archive.sqlite");
    EXPECT_TRUE(std::filesystem::is_regular_file(data.Path() + "/xdg/meridax/archive.sqlite"));
}

TEST(ShownLocation, HidesPasswordsOfUris) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/jana/a:b@c.sqlite", "/home/jana/a:b@c.sqlite"},
        {"postgresql://jana:s3cret@db.local:5432/jobs", "postgresql://jana:***@db.local:5432/jobs"},
        // libpq would take "ss@db" for the host: everything before the last @ is hidden.
        {"postgres://jana:p@ss@db/jobs", "postgres://***@db/jobs"},
        {"postgresql://jana:S3cr%zzet@db/jobs", "postgresql://***@db/jobs"},
        {"postgresql://db/jobs?pass%77ord=x1", "postgresql://db/jobs?pass%77ord=***"},
        {"postgresql://jana@db/jobs", "postgresql://jana@db/jobs"},
        {"postgresql:///jobs?host=/run/pg&password=x1&sslmode=require",
         "postgresql:///jobs?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://db/jobs?password=x1", "postgresql://db/jobs?password=***"},
        {"postgresql://db/jobs?user=a:b@c", "postgresql://db/jobs?user=a:b@c"},
        // The pass phrase of the user's TLS key is as secret as a password.
        {"postgresql://ann@db/jobs?sslkey=/k/ann.key&sslpassword=K3y&sslmode=verify-full",
         "postgresql://ann@db/jobs?sslkey=/k/ann.key&sslpassword=***&sslmode=verify-full"},
    };
    for (const auto& [location, shown] : cases) {
        EXPECT_EQ(ShownLocation(location), shown) << location;
    }
}

// What the window keeps and what connects: the location without its password, every TLS
// parameter as the user wrote it (a key's pass phrase too: libpq needs it for every
// connection), in its order.
TEST(SplitPostgresLocation, KeepsTheTlsParametersAsWritten) {
    const std::string tls =
        "sslmode=verify-full&sslrootcert=/etc/meridax/team%20ca.crt&sslcert=/k/ann.crt"
        "&sslkey=/k/ann.key&sslpassword=K3y";
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://ann:S3cret@db.example.com:5433/jobs?" + tls,
         "postgresql://ann@db.example.com:5433/jobs?" + tls},
        {"postgresql://ann@db.example.com/jobs?password=S3cret&" + tls,
         "postgresql://ann@db.example.com/jobs?" + tls},
    };
    for (const auto& [location, kept] : cases) {
        const TPostgresLocation split = SplitPostgresLocation(location);
        EXPECT_EQ(split.WithoutPassword, kept) << location;
        EXPECT_EQ(split.Password, "S3cret") << location;
    }
    EXPECT_EQ(StarredPostgresLocation("postgres://ann@db/jobs?sslpassword=K3y"),
              "postgres://ann@db/jobs?sslpassword=***");
}

}  // namespace
