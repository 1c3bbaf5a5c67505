// meridax-cli job end to end: a job built from the fixture dumps in a temporary SQLite
// archive, its counts, pairs and averages as worked out by hand (tests/jobs/fixtures),
// duplicates, voids, reports read back, the exchange document's round trip and the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/PostgresServer.h"
#include "cli/CliTest.h"
#include "export/ReadBack.h"
#include "support/MeterSimProcess.h"
#include "support/Nobody.h"
#include "tools/cli/JobOptions.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string Fixtures = MERIDAX_JOB_FIXTURES;

// The four downloads of the fixtures' job in their order, with their directions and dates.
struct TFixtureDownload {
    const char* file;
    const char* direction;
    const char* date;
    const char* meter;
};
const TFixtureDownload Story[] = {
    {"meter1-a-b.dump", "a-b", "2026-11-02", "M1"},
    {"meter1-b-a.dump", "b-a", "2026-11-03", "M1"},
    {"meter2-retest-a-b.dump", "a-b", "2026-11-04", "M2"},
    {"meter1-again-a-b.dump", "a-b", "2026-11-05", "M1"},
};

// Worked out by hand in the fixtures' README: fibre 2 at 1550 nm re-tested by the second
// meter (0.95, then 0.58, now 0.55), fibre 3 at 1310 nm a gain B->A (CHECK), 1548 nm keyed as
// 1550 nm, fibres 4, 5 and "07" in one direction only; 6 and 8 of 8 untested.
const std::string ReportTable =
    "Cable  Fiber  WaveLength    A→B    B→A  Average  Limit  Margin  Verdict  Note\n"
    "R      1            1310   0.42   0.48     0.45   1.00    0.52  PASS\n"
    "R      1            1310  -3.10                           0.10  PASS     absolute (dBm)\n"
    "R      1            1550   0.35   0.31     0.33   0.80    0.45  PASS\n"
    "R      2            1310   0.61   0.57     0.59   1.00    0.39  PASS\n"
    "R      2            1550   0.55   0.65     0.60   0.80    0.15  PASS     re-tested\n"
    "R      3            1310   0.50  -0.30     0.10   1.00    0.50  CHECK\n"
    "R      3            1550   0.40   0.44     0.42   0.80    0.36  PASS\n"
    "R      4            1310   0.30                   1.00    0.70  PASS     one direction\n"
    "R      5            1310          0.70            1.00    0.30  PASS     one direction\n"
    "R      07           1310   0.52                   1.00    0.48  PASS     one direction\n";
const std::string StoryCounts =
    "16 current readings, 2 history, 9 repeats\n"
    "6 pairs, 3 one direction\n"
    "a pair's limit, margin and verdict are its worse direction's (pair rule worst)\n"
    "10 rows: 9 pass, 1 check\n"
    "6 fibres: 5 pass, 1 check\n"
    "6 of 8 fibres tested\n"
    "untested in cable R: 6, 8\n";

class JobTest : public CliTest {
protected:
    // meridax-cli job WORDS --archive (the test's archive).
    TRun Job(Args words, const std::string& archive = "") {
        words.insert(words.begin(), "job");
        words.insert(words.end(), {"--archive", archive.empty() ? Archive() : archive});
        return Run(words);
    }
    std::string Archive() const { return archive_.empty() ? Path("jobs.sqlite") : archive_; }

    std::string archive_;  // empty: one in the test's folder

    void MakeJob(const std::string& name = "R") {
        const TRun made = Job({"new", name, "--customer", "ACME", "--site", "Riser", "--budget",
                               Fixtures + "/budget.json"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const TRun set = Job({"set", name, "--cable", "R", "--fibers", "8"});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    TRun AddFixture(const TFixtureDownload& download, const std::string& name = "R") {
        return Job({"add", name, Fixtures + "/" + download.file, "--direction", download.direction,
                    "--date", download.date, "--meter", download.meter, "--operator", "Ann"});
    }

    void TellStory() {
        MakeJob();
        for (const TFixtureDownload& download : Story) {
            const TRun added = AddFixture(download);
            ASSERT_EQ(added.exitCode, 0) << download.file << ": " << added.err;
        }
    }
};

// The lines of job show but those that hold the times of making.
std::string WithoutTimes(const std::string& text) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        const std::string line = text.substr(begin, end - begin + 1);
        if (line.rfind("created: ", 0) != 0 && line.rfind("budget set: ", 0) != 0)
            kept += line;
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

TEST_F(JobTest, TheFixturesJobGivesTheCountsPairsAndAveragesWorkedOutByHand) {
    MakeJob();
    const std::string added[] = {"meter1-a-b.dump: download 1 of job R, 8 readings\n",
                                 "meter1-b-a.dump: download 2 of job R, 7 readings\n",
                                 "meter2-retest-a-b.dump: download 3 of job R, 3 readings\n",
                                 "meter1-again-a-b.dump: download 4 of job R, 9 readings\n"};
    for (std::size_t at = 0; at < std::size(Story); ++at) {
        const TRun run = AddFixture(Story[at]);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, added[at]);
    }
    // The same file again, on another day: nothing added, and the job still says so.
    const TRun again = Job(
        {"add", "R", Fixtures + "/meter1-a-b.dump", "--direction", "a-b", "--date", "2026-11-06"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "meter1-a-b.dump: already in job R (download 1)\n");

    const TRun show = Job({"show", "R"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(
        WithoutTimes(show.out),
        "job R\n"
        "customer: ACME\n"
        "site: Riser\n"
        "budget: Riser R, fixed limits\n"
        "\n"
        "N  Download  Date        Direction  Operator  Meter  Source                  Readings  "
        "Void\n"
        "1  55a40be6  2026-11-02  a-b        Ann       M1     meter1-a-b.dump                8\n"
        "2  11f9d2ee  2026-11-03  b-a        Ann       M1     meter1-b-a.dump                7\n"
        "3  173ea1de  2026-11-04  a-b        Ann       M2     meter2-retest-a-b.dump         3\n"
        "4  8209a5bb  2026-11-05  a-b        Ann       M1     meter1-again-a-b.dump          9\n"
        "\n" +
            StoryCounts +
            "\n"
            "one direction:\n"
            "Cable  Fiber  WaveLength  Direction\n"
            "R      4            1310  a-b\n"
            "R      5            1310  b-a\n"
            "R      07           1310  a-b\n");

    const TRun report = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(report.exitCode, 3) << report.err;  // the CHECK of fibre 3
    EXPECT_EQ(report.out, ReportTable + "\n" + StoryCounts);
}

// The job's PDF report from the command line: its title, the pairs' averages and the pages
// as pdftotext reads them, and the exit code of the other outputs.
TEST_F(JobTest, TheReportAsPdfHoldsTheTitleThePairsAndItsPages) {
    TellStory();
    const TRun report = Job({"report", "R", "--to", Path("r.pdf"), "--title", "Riser acceptance"});
    EXPECT_EQ(report.exitCode, 3) << report.err;
    TSubprocessOptions options;
    options.OutputPath = Path("r.txt");
    ASSERT_EQ(RunToEnd({MERIDAX_PDFTOTEXT, "-layout", Path("r.pdf"), "-"}, options).ExitCode, 0);
    const std::string text = Read(Path("r.txt"));
    for (const char* expected :
         {"Riser acceptance", "ACME", "Riser", "0.45", "0.33", "0.59", "re-tested", "one direction",
          "Tested by", "Approved by", "Page 1 of "}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

// A measurement file saved from a dump holds the same records: the same download.
TEST_F(JobTest, TheMeasurementFileOfADumpIsTheSameDownload) {
    MakeJob();
    ASSERT_EQ(AddFixture(Story[1]).exitCode, 0);
    const TRun convert = Run({"convert", Fixtures + "/meter1-b-a.dump", "--to", Path("ba.mxe")});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    const TRun run = Job({"add", "R", Path("ba.mxe"), "--direction", "b-a"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "ba.mxe: already in job R (download 1)\n");
    // Uniqueness is per job: another job takes the same records.
    MakeJob("S");
    const TRun other = Job({"add", "S", Path("ba.mxe")});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.out, "ba.mxe: download 1 of job S, 7 readings\n");
}

// Several inputs at once: each its own download, a repeated one told as it comes.
TEST_F(JobTest, EachInputIsADownloadOfItsOwn) {
    MakeJob();
    const TRun run = Job({"add", "R", Fixtures + "/meter1-a-b.dump", Fixtures + "/meter1-b-a.dump",
                          Fixtures + "/meter1-a-b.dump", "--date", "2026-11-02"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "meter1-a-b.dump: download 1 of job R, 8 readings\n"
              "meter1-b-a.dump: download 2 of job R, 7 readings\n"
              "meter1-a-b.dump: already in job R (download 1)\n");
    // Without directions nothing pairs: each reading is judged alone, the later download's
    // reading of a key replacing the earlier one.
    const TRun report = Job({"report", "R", "--to", "-"});
    EXPECT_NE(report.out.find("0 pairs, 0 one direction\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("R      1            1310               0.48   1.00    0.52  "
                              "PASS     no direction; re-tested\n"),
              std::string::npos)
        << report.out;
}

// Without the re-test, fibre 2 at 1550 nm is 0.95 A->B (over its 0.80 limit) and 0.65 B->A:
// FAIL by the worse direction. The first meter's old 0.95 in download 4 is a repeat and
// changes nothing either way.
TEST_F(JobTest, AVoidDownloadTakesNoPartUntilItIsRestored) {
    TellStory();
    const TRun voided = Job({"void", "R", "3", "--reason", "meter out of calibration"});
    ASSERT_EQ(voided.exitCode, 0) << voided.err;
    TRun report = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(report.exitCode, 3);
    EXPECT_NE(report.out.find("R      2            1550   0.95   0.65     0.80   0.80"),
              std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("10 rows: 8 pass, 1 fail, 1 check\n"), std::string::npos)
        << report.out;
    const TRun show = Job({"show", "R"});
    EXPECT_NE(show.out.find("3  173ea1de  2026-11-04  a-b        Ann       M2     "
                            "meter2-retest-a-b.dump         3  void: meter out of calibration\n"),
              std::string::npos)
        << show.out;

    ASSERT_EQ(Job({"unvoid", "R", "3"}).exitCode, 0);
    report = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(report.out, ReportTable + "\n" + StoryCounts);
}

// Only a job without FAIL or CHECK exits 0; the first download alone fails fibre 2 at
// 1550 nm (0.95 dB over 0.80).
TEST_F(JobTest, OnlyAPassingJobExitsZero) {
    MakeJob();
    Put(Path("pass.dump"), "R\t1\t1310\t-0.42\t-10.00\n\rR\t1\t1550\t-0.35\t-10.00\n\r\n\r");
    ASSERT_EQ(Job({"add", "R", Path("pass.dump"), "--direction", "a-b"}).exitCode, 0);
    TRun report = Job({"report", "R", "--to", Path("pass.csv")});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    ASSERT_EQ(AddFixture(Story[0]).exitCode, 0);
    report = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(report.exitCode, 3) << report.err;
    EXPECT_NE(report.out.find("8 rows: 7 pass, 1 fail\n"), std::string::npos) << report.out;
}

TEST_F(JobTest, ReportCsvBytes) {
    TellStory();
    const TRun run = Job({"report", "R", "--to", Path("r.csv")});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Read(Path("r.csv")),
              "\xEF\xBB\xBF"
              "Cable,Fiber,WaveLength,A→B,B→A,Average,Limit,Margin,Verdict,Note\r\n"
              "R,1,1310,0.42,0.48,0.45,1.00,0.52,PASS,\r\n"
              "R,1,1310,-3.10,,,,0.10,PASS,absolute (dBm)\r\n"
              "R,1,1550,0.35,0.31,0.33,0.80,0.45,PASS,\r\n"
              "R,2,1310,0.61,0.57,0.59,1.00,0.39,PASS,\r\n"
              "R,2,1550,0.55,0.65,0.60,0.80,0.15,PASS,re-tested\r\n"
              "R,3,1310,0.50,-0.30,0.10,1.00,0.50,CHECK,\r\n"
              "R,3,1550,0.40,0.44,0.42,0.80,0.36,PASS,\r\n"
              "R,4,1310,0.30,,,1.00,0.70,PASS,one direction\r\n"
              "R,5,1310,,0.70,,1.00,0.30,PASS,one direction\r\n"
              "R,07,1310,0.52,,,1.00,0.48,PASS,one direction\r\n");
}

// The workbook's figures are number cells holding the readings' own doubles.
TEST_F(JobTest, ReportWorkbookReadBack) {
    TellStory();
    const TRun run = Job({"report", "R", "--to", Path("r.xlsx")});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::vector<std::string> cells = ReadBack({"xlsx", Path("r.xlsx")});
    const auto cell = [](int row, int column, const std::string& kind, const std::string& hex) {
        return "cell " + std::to_string(row) + " " + std::to_string(column) + " " + kind + " " +
               hex;
    };
    for (const std::string& line :
         {std::string("sheets Job"), std::string("filter A1:J11"), cell(0, 3, "s", Utf8Hex("A→B")),
          cell(0, 9, "s", Utf8Hex("Note")),
          // Fibre 1 at 1310 nm: 0.42 and 0.48, their average, the fixed limit.
          cell(1, 2, "n", DoubleHex(1310)), cell(1, 3, "n", DoubleHex(0.42)),
          cell(1, 4, "n", DoubleHex(0.48)), cell(1, 6, "n", DoubleHex(1.0)),
          cell(1, 8, "s", Utf8Hex("PASS")),
          // The absolute reading's power in its direction's column.
          cell(2, 3, "n", DoubleHex(-3.10)), cell(2, 9, "s", Utf8Hex("absolute (dBm)")),
          // Fibre 3's gain B->A: -0.30 dB of loss, CHECK.
          cell(6, 4, "n", DoubleHex(-0.30)), cell(6, 8, "s", Utf8Hex("CHECK")),
          cell(10, 1, "s", Utf8Hex("07")), cell(10, 9, "s", Utf8Hex("one direction"))})
        EXPECT_NE(std::find(cells.begin(), cells.end(), line), cells.end()) << line;
    // The average of 0.42 and 0.48 as the results computed it, whatever its last bit.
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                            [](const std::string& line) {
                                return line.rfind("cell 1 5 n 3fdccccccccccc", 0) == 0;
                            }),
              1);
}

TEST_F(JobTest, ExportImportExportGivesTheSameBytes) {
    TellStory();
    ASSERT_EQ(Job({"void", "R", "2", "--reason", "wrong direction"}).exitCode, 0);
    TRun run = Job({"export", "R", "--to", Path("r.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string other = Path("other.sqlite");
    run = Job({"import", Path("r.json")}, other);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "job R: made, 4 downloads added, 0 already there, 22 decisions taken in\n");
    run = Job({"export", "R", "--to", Path("again.json")}, other);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Read(Path("again.json")), Read(Path("r.json")));
    EXPECT_NE(Read(Path("r.json")).find("wrong direction"), std::string::npos);

    // Into the archive that has them all: nothing to add.
    run = Job({"import", Path("r.json")}, other);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "job R: 0 downloads added, 4 already there, 0 decisions taken in\n");
    // A change made in the other archive stays there on importing the older document, and
    // comes back with the other's document.
    ASSERT_EQ(Job({"set", "R", "--customer", "Other"}, other).exitCode, 0);
    EXPECT_EQ(Job({"import", Path("r.json")}, other).exitCode, 0);
    ASSERT_EQ(Job({"export", "R", "--to", Path("other.json")}, other).exitCode, 0);
    EXPECT_NE(Read(Path("other.json")).find("\"customer\": \"Other\""), std::string::npos);
    run = Job({"import", Path("other.json")});
    EXPECT_EQ(run.out, "job R: 0 downloads added, 4 already there, 1 decision taken in\n");
    EXPECT_EQ(Job({"export", "R", "--to", "-"}).out, Read(Path("other.json")));
}

// A new budget re-judges the job (the old one is kept); the logo comes and goes; the list
// shows the newest job first.
TEST_F(JobTest, SetChangesTheBudgetTheLogoAndTheIdentity) {
    TellStory();
    Put(Path("strict.json"),
        R"({"loss_sign": "negative", "max_loss_db": {"1310": 0.5, "1550": 0.3}})");
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');
    Put(Path("logo.png"), png);
    TRun run = Job({"set", "R", "--budget", Path("strict.json"), "--logo", Path("logo.png"),
                    "--notes", "east riser"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Job({"show", "R"});
    EXPECT_NE(run.out.find("notes: east riser\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" (1 earlier)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("budget: unnamed\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("logo: png, 108 bytes\n"), std::string::npos) << run.out;
    // Fibre 1 at 1310 nm now has 0.02 dB to spare in its worse direction; at 1550 nm both
    // directions exceed 0.30, the worse by 0.05 dB.
    run = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(
        run.out.find("R      1            1310   0.42   0.48     0.45   0.50    0.02  PASS\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("R      1            1550   0.35   0.31     0.33   0.30   -0.05  FAIL\n"),
        std::string::npos)
        << run.out;

    ASSERT_EQ(Job({"set", "R", "--logo", ""}).exitCode, 0);
    EXPECT_EQ(Job({"show", "R"}).out.find("logo:"), std::string::npos);

    MakeJob("S");
    run = Job({"list"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_NE(run.out.find("\nS "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.rfind("Name  Customer  Site   Downloads  Created", 0), 0u) << run.out;
    EXPECT_LT(run.out.find("\nS "), run.out.find("\nR ")) << run.out;
    EXPECT_NE(run.out.find("\nR     ACME      Riser          4  "), std::string::npos) << run.out;
}

TEST_F(JobTest, CablesTakesOnlyTheMatchingRecords) {
    MakeJob();
    MakeJob("S");
    Put(Path("two.dump"),
        "R\t1\t1310\t-0.42\t-10.00\n\rS1\t1\t1310\t-0.30\t-10.00\n\r"
        "S2\t1\t1310\t-0.20\t-10.00\n\r\n\r");
    TRun run = Job({"add", "R", Path("two.dump"), "--cables", "R"});
    EXPECT_EQ(run.out, "two.dump: download 1 of job R, 1 reading\n") << run.err;
    run = Job({"add", "S", Path("two.dump"), "--cables", "S*"});
    EXPECT_EQ(run.out, "two.dump: download 1 of job S, 2 readings\n") << run.err;
    // The hash is of the records taken: the whole memory is another download.
    run = Job({"add", "S", Path("two.dump")});
    EXPECT_EQ(run.out, "two.dump: download 2 of job S, 3 readings\n") << run.err;
    run = Job({"add", "S", Path("two.dump"), "--cables", "X*"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "meridax-cli job add: two.dump: no reading's cable matches --cables X*; nothing was "
              "added, and trying again will not help until that is mended\n");
}

struct TRefusal {
    const char* name;
    Args words;  // after "job"; @ stands for the test's folder
    int exitCode;
    const char* err;  // part of standard error
};

const TRefusal Refusals[] = {
    {"ShowNoSuchJob", {"show", "X"}, 1, "meridax-cli job show: no job \"X\" in "},
    {"AddNoSuchJob", {"add", "X", "@a.dump"}, 1, "no job \"X\""},
    {"ReportNoSuchJob", {"report", "X", "--to", "-"}, 1, "no job \"X\""},
    {"ExportNoSuchJob", {"export", "X", "--to", "@x.json"}, 1, "no job \"X\""},
    {"VoidNoSuchDownload", {"void", "R", "9", "--reason", "r"}, 1, ""},
    {"JobExists", {"new", "R"}, 1, ""},
    {"BadBudget", {"set", "R", "--budget", "@a.dump"}, 1, "a.dump"},
    {"MissingBudget", {"new", "T", "--budget", "@none.json"}, 1, "none.json"},
    {"MissingInput", {"add", "R", "@missing.dump"}, 1, "missing.dump"},
    {"BadDate", {"add", "R", "@a.dump", "--date", "2026-02-29"}, 2, "wants a date YYYY-MM-DD"},
    {"BadDateForm", {"add", "R", "@a.dump", "--date", "7.12.2026"}, 2, "wants a date"},
    {"BadDirection", {"add", "R", "@a.dump", "--direction", "up"}, 2, "wants a-b or b-a"},
    {"NoInput", {"add", "R"}, 2, "give INPUT files or --port PATH"},
    {"MeterWithPort", {"add", "R", "--port", "/dev/null", "--meter", "M"}, 2, "--meter"},
    {"ReportOtherEnding",
     {"report", "R", "--to", "@r.txt"},
     2,
     "must end in .xlsx, .csv or .pdf, or be -"},
    {"TitleWithoutPdf",
     {"report", "R", "--to", "-", "--title", "T"},
     2,
     "--title applies to .pdf output only"},
    {"FibersWithoutCable", {"set", "R", "--fibers", "8"}, 2, "each --cable C wants its --fibers"},
    {"DownloadZero", {"void", "R", "0", "--reason", "r"}, 1, "job R has no download 0"},
    {"VoidWithoutReason", {"void", "R", "1"}, 2, "--reason is required"},
    {"UnknownCommand", {"bogus"}, 2, "unknown command 'bogus'"},
    {"LogoOfAnotherKind", {"set", "R", "--logo", "@logo.gif"}, 2, "--logo"},
    {"LogoNamedPngHoldingSomethingElse",
     {"set", "R", "--logo", "@a.dump.png"},
     1,
     "the logo of job R is no PNG image: its first bytes are not the PNG signature"},
    {"ReportToADashFile", {"report", "R", "--to", "-.xlsx"}, 2, "-.xlsx is no standard output"},
};

class JobRefusalTest : public JobTest, public testing::WithParamInterface<TRefusal> {};

TEST_P(JobRefusalTest, GivesTheExitCodeAndAClearMessage) {
    MakeJob();
    Put(Path("a.dump"), "R\t1\t1310\t-0.42\t-10.00\n\r\n\r");
    Put(Path("a.dump.png"), "R\t1\t1310\t-0.42\t-10.00\n\r\n\r");
    Args words;
    for (const std::string& word : GetParam().words)
        words.push_back(word[0] == '@' ? Path(word.substr(1)) : word);
    const TRun run = Job(words);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    EXPECT_FALSE(run.err.empty());
    if (GetParam().exitCode == 2) {
        EXPECT_NE(run.err.find("usage: meridax-cli job"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(Path("r.pdf")));
    EXPECT_FALSE(fs::exists(Path("x.json")));
}

INSTANTIATE_TEST_SUITE_P(Cases, JobRefusalTest, testing::ValuesIn(Refusals),
                         [](const auto& param) { return std::string(param.param.name); });

// Only new and import make an archive: a mistyped name leaves no empty archive behind.
TEST_F(JobTest, AMissingArchiveIsNamedAndNotMade) {
    const std::string typo = Path("jbos.sqlite");
    for (const Args& words :
         {Args{"list"}, Args{"show", "R"}, Args{"report", "R", "--to", "-"},
          Args{"set", "R", "--site", "S"}, Args{"void", "R", "1", "--reason", "r"}}) {
        const TRun run = Job(words, typo);
        EXPECT_EQ(run.exitCode, 1) << words[0];
        EXPECT_EQ(run.err, "meridax-cli job " + words[0] + ": there is no archive " + typo + "\n");
        EXPECT_FALSE(fs::exists(typo)) << words[0];
    }
    EXPECT_EQ(Job({"new", "R"}, typo).exitCode, 0);
    EXPECT_EQ(Job({"list"}, typo).exitCode, 0);
}

// An archive in a folder its user may not write: it is read, not changed.
TEST_F(JobTest, AReadOnlyArchiveIsShownAndReportedButNotAddedTo) {
    const TTempFolder top;
    const std::string folder = top.File("archive");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string archive = folder + "/jobs.sqlite";
    archive_ = archive;
    TellStory();
    ::chmod(top.Path().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    // Writable again before the folder goes, so that a user who is not root can remove it.
    const std::unique_ptr<const char, void (*)(const char*)> writable(
        folder.c_str(), [](const char* path) { ::chmod(path, 0755); });
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod((archive + suffix).c_str(), 0644);
    if (const auto why = WhyNobodyCannotUse(archive, R_OK))
        GTEST_SKIP() << *why;
    const TProgramForNobody cli(MERIDAX_CLI_PATH);
    TSubprocessOptions asNobody;
    asNobody.AsNobody = true;
    asNobody.CaptureError = true;
    const auto run = [&](Args words) {
        words.insert(words.begin(), {cli.Path(), "job"});
        words.insert(words.end(), {"--archive", archive});
        return RunToEnd(words, asNobody);
    };
    const TRunResult show = run({"show", "R"});
    EXPECT_EQ(show.ExitCode, 0) << show.Err;
    EXPECT_NE(show.Out.find("4  8209a5bb  2026-11-05  a-b"), std::string::npos) << show.Out;
    const TRunResult report = run({"report", "R", "--to", "-"});
    EXPECT_EQ(report.ExitCode, 3) << report.Err;
    EXPECT_EQ(report.Out, ReportTable + "\n" + StoryCounts);
    const TRunResult add = run({"add", "R", Fixtures + "/meter1-a-b.dump"});
    EXPECT_EQ(add.ExitCode, 1);
    EXPECT_NE(add.Err.find("nothing was added"), std::string::npos) << add.Err;
    const TRunResult set = run({"set", "R", "--customer", "X"});
    EXPECT_EQ(set.ExitCode, 1);
    EXPECT_NE(set.Err.find(archive), std::string::npos) << set.Err;
}

// The same commands against a PostgreSQL database give the same job: its downloads, counts
// and report (the times of making and adding aside).
TEST_F(JobTest, APostgresArchiveGivesWhatTheSqliteFileGives) {
    std::string server;
    MERIDAX_REQUIRE_POSTGRES(server);
    TellStory();
    const TRun sqliteShow = Job({"show", "R"});
    ASSERT_EQ(sqliteShow.exitCode, 0) << sqliteShow.err;

    const TPostgresDatabase database(server);
    archive_ = database.Uri();
    TellStory();
    const TRun again = AddFixture(Story[0]);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "meter1-a-b.dump: already in job R (download 1)\n");
    const TRun show = Job({"show", "R"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(WithoutTimes(show.out), WithoutTimes(sqliteShow.out));
    const TRun report = Job({"report", "R", "--to", "-"});
    EXPECT_EQ(report.exitCode, 3) << report.err;
    EXPECT_EQ(report.out, ReportTable + "\n" + StoryCounts);
}

// Straight from the meter: its name becomes the download's meter, the port its source, and
// the same memory saved to a file afterwards is the same download.
TEST_F(JobTest, AddFromThePortTakesTheMetersName) {
    MakeJob("P");
    const Args simOptions{"--records", "40", "--seed", "3", "--name", "OLM-45\\tSN 7"};
    Args save{MERIDAX_METER_SIM};
    save.insert(save.end(), simOptions.begin(), simOptions.end());
    save.insert(save.end(), {"--save-dump", Path("memory.dump")});
    ASSERT_EQ(RunToEnd(save).ExitCode, 0);
    TMeterSimProcess sim(MERIDAX_METER_SIM, simOptions, Path("sim-stderr"));
    const TRun added = Job({"add", "P", "--port", sim.Path(), "--direction", "b-a"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "OLM-45    SN 7\n" + sim.Path() + ": download 1 of job P, 40 readings\n");
    const TRun again = Job({"add", "P", Path("memory.dump")});
    EXPECT_EQ(again.out, "memory.dump: already in job P (download 1)\n") << again.err;
    const TRun show = Job({"show", "P"});
    const std::size_t line = show.out.find("\n1  ");
    ASSERT_NE(line, std::string::npos) << show.out;
    const std::string first = show.out.substr(line + 1, show.out.find('\n', line + 1) - line);
    EXPECT_NE(first.find("  b-a  "), std::string::npos) << first;
    EXPECT_NE(first.find("  OLM-45    SN 7  " + sim.Path() + "  "), std::string::npos) << first;
    // The archive keeps the TAB the meter sent.
    ASSERT_EQ(Job({"export", "P", "--to", Path("p.json")}).exitCode, 0);
    EXPECT_NE(Read(Path("p.json")).find("\"meter\": \"OLM-45\\tSN 7\""), std::string::npos);
}

// A meter sends its name in 8 bits (the stand-in converts a name typed in UTF-8); the archive
// keeps it as UTF-8, so that the job can be exported (the document is UTF-8) and a PostgreSQL
// archive takes it. An escape sequence in it never reaches the terminal as one.
TEST_F(JobTest, AMetersEightBitNameIsKeptAsUtf8AndShownEscaped) {
    MakeJob("P");
    TMeterSimProcess sim(MERIDAX_METER_SIM,
                         {"--records", "4", "--name", "Mesureur \xC3\xA9t\xC3\xA9\x1b]0;x\x07"},
                         Path("sim-stderr"));
    const TRun added = Job({"add", "P", "--port", sim.Path(), "--operator", "A\x1b[2J"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out.substr(0, added.out.find('\n')),
              "Mesureur \xC3\xA9t\xC3\xA9\\x1b]0;x\\x07");
    const TRun exported = Job({"export", "P", "--to", Path("p.json")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(
        Read(Path("p.json")).find("\"meter\": \"Mesureur \xC3\xA9t\xC3\xA9\\u001b]0;x\\u0007\""),
        std::string::npos);
    for (const Args& args : {Args{"show", "P"}, Args{"list"}, Args{"report", "P"}}) {
        const TRun run = Job(args);
        EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos) << run.out;
    }
    EXPECT_NE(Job({"show", "P"}).out.find("A\\x1b[2J  Mesureur \xC3\xA9t\xC3\xA9\\x1b]0;x\\x07"),
              std::string::npos);
}

// A password given on the command line is starred out of what ps shows, the user is told
// where to keep it instead, and no message shows it, raw or decoded, even where libpq cannot
// read the location or would take a piece of it for the host.
TEST_F(JobTest, APasswordOnTheCommandLineIsNeverShown) {
    std::string first = "--archive=postgresql://ann:S3cret@db/jobs";
    std::string second = "postgres://db/jobs?pass%77ord=S3cret&sslmode=require";
    std::string third = "/home/ann/S3cret.sqlite";
    std::string userOnly = "--archive=postgresql://ann@/jobs?host=/tmp/x";
    char* argv[] = {first.data(), second.data(), third.data()};
    char option[] = "--archive";
    char program[] = "meridax-cli";
    char* line[] = {program, first.data(), option, second.data(), option, third.data()};
    char* nameOnly[] = {program, userOnly.data()};
    EXPECT_FALSE(HideArchivePasswords(2, nameOnly));
    EXPECT_EQ(userOnly, "--archive=postgresql://ann@/jobs?host=/tmp/x");
    EXPECT_TRUE(HideArchivePasswords(6, line));
    EXPECT_EQ(std::string(argv[0]), "--archive=postgresql://**********@db/jobs");
    EXPECT_EQ(std::string(argv[1]), "postgres://db/jobs?pass%77ord=******&sslmode=require");
    EXPECT_EQ(std::string(argv[2]), "/home/ann/S3cret.sqlite");
    // A user name is no password: nothing starred, nothing said.
    std::string user = "postgresql://ann@db/jobs?sslmode=verify-full&sslrootcert=/a/ca.crt";
    char* userLine[] = {program, option, user.data()};
    EXPECT_FALSE(HideArchivePasswords(3, userLine));
    EXPECT_EQ(user, "postgresql://ann@db/jobs?sslmode=verify-full&sslrootcert=/a/ca.crt");
    // A refused port: every run fails at once, with a message.
    for (const std::string uri :
         {"postgresql://ann:S3cret@127.0.0.1:1/jobs", "postgresql://ann:S3cr%65t@127.0.0.1:1/jobs",
          "postgresql://ann:p@S3cret@127.0.0.1:1/jobs",
          "postgresql://ann:S3cr%zzet@127.0.0.1:1/jobs",
          "postgresql://127.0.0.1:1/jobs?pass%77ord=S3cret"}) {
        const TRun run = Job({"list"}, uri);
        EXPECT_EQ(run.exitCode, 1) << uri;
        EXPECT_EQ((run.out + run.err).find("S3c"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("keep it in ~/.pgpass, in the file named by PGPASSFILE, or in "
                               "PGPASSWORD\n"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace

// The far end's dump added with the wrong direction: one fix and the pairs are there. A fix
// made after a void leaves the download void and says so.
TEST_F(JobTest, AWrongDirectionIsFixedWithOneCommand) {
    MakeJob();
    ASSERT_EQ(AddFixture(Story[0]).exitCode, 0);
    ASSERT_EQ(AddFixture({"meter1-b-a.dump", "a-b", "2026-11-03", "M1"}).exitCode, 0);
    // Its readings taken for re-tests of the near end's made the day before.
    EXPECT_NE(Job({"show", "R"}).out.find("6 history, 0 repeats\n0 pairs, 8 one direction"),
              std::string::npos);
    const TRun fixed = Job({"fix", "R", "11f9d2ee", "--direction", "b-a"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_EQ(fixed.out, "download 11f9d2ee of job \"R\": direction b-a\n");
    EXPECT_NE(Job({"show", "R"}).out.find("0 history, 0 repeats\n6 pairs"), std::string::npos);

    ASSERT_EQ(Job({"void", "R", "2", "--reason", "wrong cord"}).exitCode, 0);
    ASSERT_EQ(Job({"fix", "R", "2", "--operator", "Ben"}).exitCode, 0);
    const std::string show = Job({"show", "R"}).out;
    EXPECT_NE(show.find("void: wrong cord; fixed after voiding by "), std::string::npos) << show;
    EXPECT_NE(show.find(": unvoid if the fix is right\n"), std::string::npos) << show;
    const TRun unknown = Job({"fix", "R", "ffffff", "--date", "2026-11-30"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "meridax-cli job fix: job R has no download ffffff\n");
}
