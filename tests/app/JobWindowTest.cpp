// The Job menu and the job window offscreen: jobs made and opened, the fixture dumps added
// through the window's open-file path, the job's rows, colours, filters and sorting, the
// window following changes made by another archive object, and the PostgreSQL archive,
// including a server that goes away in the middle of an add.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <filesystem>

#include "app/WindowFixture.h"
#include "app/common/WholeText.h"
#include "app/job/AddProposal.h"
#include "app/job/JobController.h"
#include "app/job/JobDialogs.h"
#include "app/job/JobMenu.h"
#include "app/job/JobProperties.h"
#include "app/job/JobResultsModel.h"
#include "app/job/JobSettings.h"
#include "app/job/frmJob.h"
#include "archive/AddDownloadPause.h"
#include "archive/Archive.h"
#include "archive/JobImport.h"
#include "archive/PostgresServer.h"
#include "archive/SqliteDb.h"
#include "data/MeasurementText.h"
#include "support/Nobody.h"
#include "support/Subprocess.h"
#include "sys/TextFile.h"

namespace {

const std::string Fixtures = MERIDAX_ARCHIVE_FIXTURES;

// The Job menu's questions answered from queues; a question nobody expected fails the test.
class TFakeJobDialogs : public IJobDialogs {
public:
    std::deque<std::optional<TJob>> NewJobs;
    std::deque<std::optional<std::string>> OpenJobs;
    std::deque<std::optional<TArchiveChoice>> Archives;
    std::deque<std::optional<TAddAnswers>> Adds;
    std::deque<std::optional<TJobProperties>> Properties;
    std::deque<std::optional<std::string>> VoidReasons;
    std::deque<std::optional<std::string>> Passwords;
    std::deque<std::optional<TDownloadFix>> Fixes;
    std::deque<std::optional<TArchiveChoice>> SyncWith;
    std::vector<TJobEntry> ListedJobs;
    // The job Open job… offered as chosen, and what is done as it asks.
    std::string OfferedCurrent;
    std::function<void()> OnAskOpenJob;
    // Make a new archive?: the answers, and the locations asked about.
    std::deque<bool> MakeArchives;
    QStringList MakeArchivesAsked;
    std::vector<TDownload> FixesOffered;
    std::vector<std::optional<QString>> WindowBudgetsOffered;
    // What each Add to job showed, with the warnings it had for A→B and B→A.
    struct TOfferedAdd {
        TAddContext Context;
        QString AToBWarning;
        QString BToAWarning;
    };
    std::vector<TOfferedAdd> OfferedAdds;

    std::optional<TJob> AskNewJob(QWidget*) override { return Next(NewJobs); }
    std::optional<std::string> AskOpenJob(QWidget*, const std::vector<TJobEntry>& entries,
                                          const std::string& current) override {
        ListedJobs = entries;
        OfferedCurrent = current;
        if (OnAskOpenJob) {
            OnAskOpenJob();
        }
        return Next(OpenJobs);
    }
    bool AskMakeArchive(QWidget*, const QString& location) override {
        MakeArchivesAsked << location;
        if (MakeArchives.empty()) {
            ADD_FAILURE() << "a question nobody expected";
            return false;
        }
        const bool answer = MakeArchives.front();
        MakeArchives.pop_front();
        return answer;
    }
    std::optional<TArchiveChoice> AskArchive(QWidget*, const TArchiveChoice&) override {
        return Next(Archives);
    }
    std::optional<TAddAnswers> AskAddToJob(QWidget*, const TAddContext& context) override {
        OfferedAdds.push_back(
            {context, context.Warning(TDirection::AToB), context.Warning(TDirection::BToA)});
        OfferedAdds.back().Context.Warning = nullptr;
        return Next(Adds);
    }
    std::optional<TJobProperties> AskJobProperties(
        QWidget*, const TJob&, const std::optional<QString>& windowBudget) override {
        WindowBudgetsOffered.push_back(windowBudget);
        return Next(Properties);
    }
    std::optional<std::string> AskVoidReason(QWidget*, std::int64_t) override {
        return Next(VoidReasons);
    }
    std::optional<std::string> AskPassword(QWidget*, const QString&) override {
        return Next(Passwords);
    }
    std::optional<TDownloadFix> AskFix(QWidget*, const TDownload& download) override {
        FixesOffered.push_back(download);
        return Next(Fixes);
    }
    std::optional<TArchiveChoice> AskSyncWith(QWidget*, const QString&) override {
        return Next(SyncWith);
    }

private:
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
        if (answers.empty()) {
            ADD_FAILURE() << "a question nobody expected";
            return std::nullopt;
        }
        std::optional<T> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

TMeraniaArray DumpRecords(const std::string& name) {
    TMeraniaArray records;
    ParseDeviceDump(ReadWholeFile(Fixtures + "/" + name), records);
    return records;
}

TAddAnswers Answers(TDirection direction, const std::string& person, const std::string& date) {
    TAddAnswers answers;
    answers.Direction = direction;
    answers.Operator = person;
    answers.TestDate = date;
    return answers;
}

TJob NamedJob(const std::string& name) {
    TJob job;
    job.Name = name;
    job.Customer = "City fibre";
    job.Site = "Tower 2";
    job.Contractor = "Splice & Co";
    return job;
}

// The job window's rows as "cable/fiber/wavelength" → the cells A→B .. Verdict; a power
// reading's row as ".../power" → Power, Limit, Margin, Verdict.
std::map<std::string, std::vector<QString>> RowCells(TfrmJob& window) {
    std::map<std::string, std::vector<QString>> cells;
    const QAbstractItemModel& model = window.Filtered();
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto text = [&](int column) { return model.index(row, column).data().toString(); };
        std::string key = (text(TJobResultsModel::Cable) + "/" + text(TJobResultsModel::Fiber) +
                           "/" + text(TJobResultsModel::WaveLength))
                              .toStdString();
        const bool power = !text(TJobResultsModel::Power).isEmpty();
        std::vector<QString> values;
        for (int column = TJobResultsModel::AToB; column <= TJobResultsModel::Verdict; ++column) {
            if (power && column < TJobResultsModel::Limit) {
                // A power is never in a loss's column.
                EXPECT_TRUE(text(column).isEmpty()) << key;
                continue;
            }
            values.push_back(text(column));
        }
        if (power) {
            key += "/power";
            values.insert(values.begin(), text(TJobResultsModel::Power));
        }
        cells[key] = values;
    }
    return cells;
}

// The main window with the Job menu's questions answered from queues, as every case of the
// Job menu starts.
class JobWindowTest : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        jobDialogs_ = std::make_shared<TFakeJobDialogs>();
        // Not the first start: no box about a missing settings file.
        WriteFileBytes(dir_->File("settings.ini"), "00.19200\r\n");
        TfrmMainOptions options;
        options.JobDialogs = jobDialogs_;
        CreateWindow(std::move(options));
    }

    void TearDown() override {
        SetAddDownloadPause({});
        TWindowTest::TearDown();
    }

    TJobMenu& Menu() { return frm_->JobMenu(); }
    TJobController& Jobs() { return Menu().Controller(); }
    TfrmJob* JobWindow() { return Menu().JobWindow(); }

    static TArchiveChoice ArchiveAt(const std::string& location) {
        TArchiveChoice choice;
        choice.Kind = IsPostgresLocation(location) ? TArchiveChoice::TKind::Postgres
                                                   : TArchiveChoice::TKind::File;
        choice.Location = location;
        return choice;
    }

    // Chooses the archive under Archive…, and says yes to making it when there is none.
    void UseArchive(const std::string& location) {
        jobDialogs_->Archives.push_back(ArchiveAt(location));
        if (ArchiveFileMissing(location)) {
            jobDialogs_->MakeArchives.push_back(true);
        }
        Menu().ArchiveClick();
    }

    // Makes the job and waits until the job window shows it.
    void MakeJob(const std::string& name) {
        jobDialogs_->NewJobs.push_back(NamedJob(name));
        Menu().NewJobClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot() && Snapshot()->Job.Name == name; },
                                    PatientWaitMs))
            << Status().toStdString();
        ASSERT_NE(JobWindow(), nullptr);
        new QAbstractItemModelTester(&JobWindow()->Filtered(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     JobWindow());
    }

    // Job Riser made in the archive jobs.sqlite of the test's folder, as most cases start.
    void MakeRiser() {
        UseArchive(dir_->File("jobs.sqlite"));
        MakeJob("Riser");
    }

    // The same with the fixture budget and meter 1's downloads in both directions.
    void MakeRiserWithDownloads() {
        ASSERT_NO_FATAL_FAILURE(MakeRiser());
        ASSERT_NO_FATAL_FAILURE(SetFixtureBudget());
        AddBothDirections();
    }

    void SetFixtureBudget() {
        TJobProperties properties;
        properties.Customer = "City fibre";
        properties.BudgetFile = QString::fromStdString(Fixtures + "/budget.json");
        jobDialogs_->Properties.push_back(properties);
        Menu().JobPropertiesClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot() && !Snapshot()->Job.Budgets.empty(); },
                                    PatientWaitMs))
            << Status().toStdString();
    }

    // Opens a fixture dump's records as the user opens a measurement file saved from it.
    void OpenDump(const std::string& name) {
        const std::string file = dir_->File(name + ".mxe");
        WriteTextFile(file, MeasurementFileText(DumpTable(name)));
        fileDialogs_->Answers.push_back(QString::fromStdString(file));
        frm_->btnOpenClick();
        ASSERT_EQ(Merania.size(), DumpTable(name).RowCount());
    }

    static TMeasurementTable DumpTable(const std::string& name) {
        TMeasurementTable table(TTablePage::All);
        FillMeasurementTable(DumpRecords(name), table);
        return table;
    }

    // Adds the tables' records and waits until the job window shows the new download, or
    // the status line says why not.
    void Add(const TAddAnswers& answers, const QString& expectStatus) {
        jobDialogs_->Adds.push_back(answers);
        Menu().AddToJobClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(expectStatus); }, PatientWaitMs))
            << Status().toStdString();
    }

    void WaitForDownloads(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Snapshot() && Snapshot()->Downloads.size() == count; }, PatientWaitMs))
            << Status().toStdString();
    }

    // The two fixture imports of one meter, A→B then B→A.
    void AddBothDirections() {
        ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-a-b.dump"));
        ASSERT_NO_FATAL_FAILURE(
            Add(Answers(TDirection::AToB, "Ann", "2026-11-02"), "Added download 1"));
        ASSERT_NO_FATAL_FAILURE(WaitForDownloads(1));
        ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-b-a.dump"));
        ASSERT_NO_FATAL_FAILURE(
            Add(Answers(TDirection::BToA, "Ann", "2026-11-03"), "Added download 2"));
        WaitForDownloads(2);
    }

    const TJobSnapshot* Snapshot() { return Jobs().Snapshot().get(); }
    QString Status() { return frm_->StatusText(); }

    std::shared_ptr<TFakeJobDialogs> jobDialogs_;
};

TEST_F(JobWindowTest, JobMenuSitsBesideOptionsWithTheJobCommandsEnabledByWhatIsOpen) {
    const QList<QAction*> menus = frm_->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&Options"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Job"));
    EXPECT_EQ(menus[1]->menu(), Menu().Menu);
    QStringList captions;
    for (const QAction* action : Menu().Menu->actions()) {
        captions << action->text();
    }
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("New job\u2026"), QStringLiteral("Open job\u2026"),
                           QStringLiteral("Archive\u2026"), QStringLiteral("Show job"), QString(),
                           QStringLiteral("Add to job"), QStringLiteral("Job report (PDF)\u2026"),
                           QStringLiteral("Export job\u2026"), QStringLiteral("Sync with\u2026"),
                           QStringLiteral("Job properties\u2026"), QString(),
                           QStringLiteral("Stop waiting for the archive")}));
    EXPECT_TRUE(Menu().actNewJob->isEnabled());
    EXPECT_FALSE(Menu().actStopWaiting->isEnabled());
    EXPECT_FALSE(Menu().actAddToJob->isEnabled());
    EXPECT_FALSE(Menu().actExportJob->isEnabled());
    EXPECT_FALSE(Menu().actSyncJob->isEnabled());

    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    EXPECT_TRUE(Menu().actExportJob->isEnabled());
    EXPECT_TRUE(Menu().actSyncJob->isEnabled());
    // Records loaded by no import and no file: nothing to add.
    LoadRecords({Relative("R", "1", 1310, -0.4, -10)});
    EXPECT_FALSE(Menu().actAddToJob->isEnabled());
    Menu().AddToJobClick();
    EXPECT_EQ(Status(), QStringLiteral("Nothing to add: import or open measurements first"));
    ASSERT_TRUE(errors_.empty()) << errors_.front();
    OpenDump("meter1-a-b.dump");
    EXPECT_TRUE(Menu().actAddToJob->isEnabled());
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(JobWindowTest, BothDirectionsAddedAndADuplicateRefusedWithItsDownload) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    // The far end's add was offered B→A, which pairs the fibres of download 1, with its
    // operator and date; A→B would have been questioned as the same end again.
    ASSERT_EQ(jobDialogs_->OfferedAdds.size(), 2u);
    const auto& offered = jobDialogs_->OfferedAdds[1];
    EXPECT_EQ(offered.Context.JobName, QStringLiteral("Riser"));
    EXPECT_EQ(offered.Context.Proposed.Direction, TDirection::BToA);
    EXPECT_EQ(offered.Context.Proposed.Operator, "Ann");
    EXPECT_EQ(offered.Context.Proposed.TestDate, "2026-11-02");
    EXPECT_EQ(offered.Context.WhatText, QStringLiteral("7 readings: all records of this import"));
    // Five of its fibres are download 1's.
    EXPECT_TRUE(offered.AToBWarning.startsWith(
        QStringLiteral("5 of 7 readings would replace readings of download 1, added ")))
        << offered.AToBWarning.toStdString();
    EXPECT_TRUE(offered.AToBWarning.endsWith(QStringLiteral(" ago: is this the other end?")));
    EXPECT_EQ(offered.BToAWarning, QString());

    OpenDump("meter1-a-b.dump");
    Add(Answers(TDirection::AToB, "Bob", "2026-11-09"), "already in job");
    EXPECT_EQ(Status(), QStringLiteral("Not added: already in job Riser (download 1)"));

    // Read back through an archive object of its own: two downloads, all their records.
    const std::unique_ptr<TArchive> archive = OpenArchive(dir_->File("jobs.sqlite"));
    const std::vector<TDownload> downloads = archive->Downloads("Riser");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].Direction, TDirection::AToB);
    EXPECT_EQ(downloads[1].Direction, TDirection::BToA);
    EXPECT_EQ(downloads[1].Operator, "Ann");
    EXPECT_EQ(downloads[1].TestDate, "2026-11-03");
    EXPECT_EQ(downloads[0].Source, dir_->File("meter1-a-b.dump.mxe"));
    EXPECT_EQ(downloads[0].Readings.size(), 8u);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(JobWindowTest, RowsShowPairsAveragesVerdictsAndColoursByTheJobsBudget) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    // The main window has no budget: the rows are judged by the job's.
    EXPECT_FALSE(frm_->Budget().has_value());
    TfrmJob& window = *JobWindow();
    const auto cells = RowCells(window);
    using TCells = std::vector<QString>;
    const auto row = [](std::initializer_list<const char*> texts) {
        TCells values;
        for (const char* text : texts) {
            values.push_back(QString::fromUtf8(text));
        }
        return values;
    };
    // A→B, B→A, Average, Limit, Margin, Verdict
    // Under the budget's pair rule "worst" a pair's margin is its worse direction's: a FAIL
    // has one below zero, never the average's 0.00.
    EXPECT_EQ(cells.at("R/1/1310"), row({"0.42", "0.48", "0.45", "1.00", "0.52", "PASS"}));
    EXPECT_EQ(cells.at("R/1/1550"), row({"0.35", "0.31", "0.33", "0.80", "0.45", "PASS"}));
    EXPECT_EQ(cells.at("R/2/1550"), row({"0.95", "0.65", "0.80", "0.80", "-0.15", "FAIL"}));
    EXPECT_EQ(cells.at("R/3/1310"), row({"0.50", "-0.30", "0.10", "1.00", "0.50", "CHECK"}));
    EXPECT_EQ(cells.at("R/4/1310"), row({"0.30", "", "", "1.00", "0.70", "PASS"}));
    EXPECT_EQ(cells.at("R/5/1310"), row({"", "0.70", "", "1.00", "0.30", "PASS"}));
    EXPECT_EQ(cells.at("R/1/1310/power")[0], QStringLiteral("-3.10"));
    EXPECT_EQ(cells.size(), 9u);

    // Colours and tooltips as the main tables'.
    const QAbstractItemModel& model = window.Filtered();
    std::map<QString, QColor> colours;
    for (int r = 0; r < model.rowCount(); ++r) {
        colours[model.index(r, TJobResultsModel::Verdict).data().toString()] =
            model.index(r, TJobResultsModel::Cable).data(Qt::BackgroundRole).value<QColor>();
    }
    EXPECT_EQ(colours.at(QStringLiteral("PASS")), VerdictBackgroundColour(TVerdictKind::Pass));
    EXPECT_EQ(colours.at(QStringLiteral("FAIL")), VerdictBackgroundColour(TVerdictKind::Fail));
    EXPECT_EQ(colours.at(QStringLiteral("CHECK")), VerdictBackgroundColour(TVerdictKind::Check));
    // The first row is fibre 1's pair at 1310 nm.
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("A\u2192B: loss 0.42 dB, measured -0.42 dB (download 1)\n"
                             "B\u2192A: loss 0.48 dB, measured -0.48 dB (download 2)\n"
                             "Average: 0.45 dB\nJudged by the worse direction, B\u2192A:\n"
                             "Loss: 0.48 dB\nLimit: 1.00 dB\nMargin: 0.52 dB\nVerdict: PASS"));

    const QString status = window.StatusText();
    EXPECT_TRUE(
        status.startsWith(QStringLiteral("9 rows: 7 pass, 1 fail, 1 check; 6 pairs, 2 one "
                                         "direction; 0 re-tested readings; 2 downloads")))
        << status.toStdString();
    EXPECT_EQ(window.lblArchive->text(),
              QStringLiteral("Archive: ") + QString::fromStdString(dir_->File("jobs.sqlite")));
}

TEST_F(JobWindowTest, FiltersShowFailCheckAndOneDirectionRowsOnly) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TfrmJob& window = *JobWindow();
    const auto keysShown = [&](int filter) {
        window.cbFilter->setCurrentIndex(filter);
        std::vector<std::string> keys;
        for (const auto& [key, values] : RowCells(window)) {
            keys.push_back(key);
        }
        return keys;
    };
    EXPECT_EQ(keysShown(1), std::vector<std::string>{"R/2/1550"});
    EXPECT_EQ(keysShown(2), std::vector<std::string>{"R/3/1310"});
    EXPECT_EQ(keysShown(3), (std::vector<std::string>{"R/4/1310", "R/5/1310"}));
    EXPECT_TRUE(keysShown(4).empty());
    EXPECT_EQ(keysShown(0).size(), 9u);
}

TEST_F(JobWindowTest, SortingByMarginPutsTheSmallestFirstAndAnEmptyCellLast) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TfrmJob& window = *JobWindow();
    window.ResultsView->sortByColumn(TJobResultsModel::Margin, Qt::AscendingOrder);
    const QAbstractItemModel& model = window.Filtered();
    const auto margin = [&](int r) {
        return model.index(r, TJobResultsModel::Margin).data().toString();
    };
    EXPECT_EQ(margin(0), QStringLiteral("-0.15"));
    EXPECT_EQ(margin(1), QStringLiteral("0.10"));
    window.ResultsView->sortByColumn(TJobResultsModel::BToA, Qt::AscendingOrder);
    EXPECT_EQ(model.index(0, TJobResultsModel::BToA).data().toString(), QStringLiteral("-0.30"));
    EXPECT_EQ(model.index(model.rowCount() - 1, TJobResultsModel::BToA).data().toString(),
              QString());
}

TEST_F(JobWindowTest, AnAddByAnotherArchiveObjectAppearsAndTheRetestShowsInTheHistory) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    // Another program adds the second meter's re-test.
    const TMeraniaArray records = DumpRecords("meter2-retest-a-b.dump");
    const std::unique_ptr<TArchive> other = OpenArchive(dir_->File("jobs.sqlite"));
    other->AddDownload("Riser", MakeDownload(records, "Meter 2", "/dev/ttyUSB1",
                                             Answers(TDirection::AToB, "Cy", "2026-11-04")));
    WaitForDownloads(3);
    TfrmJob& window = *JobWindow();
    const auto cells = RowCells(window);
    EXPECT_EQ(cells.at("R/2/1550")[0], QStringLiteral("0.55"));
    EXPECT_EQ(cells.at("R/2/1550")[5], QStringLiteral("PASS"));
    // Its history: the earlier readings and the downloads they came from.
    const QAbstractItemModel& model = window.Filtered();
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.index(r, TJobResultsModel::Fiber).data().toString() == QStringLiteral("2") &&
            model.index(r, TJobResultsModel::WaveLength).data().toString() ==
                QStringLiteral("1550")) {
            window.ResultsView->setCurrentIndex(model.index(r, 0));
        }
    }
    // In the table's figures: losses, as the row shows 0.55.
    EXPECT_EQ(window.edtHistory->toPlainText(),
              QStringLiteral("A\u2192B: loss 0.95 dB (download 1)\n"
                             "A\u2192B: loss 0.58 dB (download 3)"));
}

// A power reading stands in the Power column whatever its direction, its re-test reads in
// dBm as the row does (relative re-tests read as losses, above); every column says its unit
// and shows its cells and caption whole, sorted or not, and grows with the window.
TEST_F(JobWindowTest, PowerReadingsShowWholeAndTheirReTestsInDbm) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    const std::unique_ptr<TArchive> other = OpenArchive(dir_->File("jobs.sqlite"));
    const std::pair<TDirection, TMeranie> powers[] = {
        {TDirection::None, {"R", "9", 1310, -2.5, 0, false}},
        {TDirection::BToA, {"R", "8", 1310, -12.5, 0, false}},
        {TDirection::AToB, {"R", "1", 1310, -3.25, 0, false}}};  // after -3.10
    for (const auto& [direction, record] : powers) {
        other->AddDownload("Riser", MakeDownload({record}, "Meter 2", "/dev/ttyUSB1",
                                                 Answers(direction, "Cy", "2026-11-09")));
    }
    WaitForDownloads(5);
    TfrmJob& window = *JobWindow();
    const auto cells = RowCells(window);
    EXPECT_EQ(cells.at("R/9/1310/power")[0], QStringLiteral("-2.50"));
    EXPECT_EQ(cells.at("R/8/1310/power")[0], QStringLiteral("-12.50"));
    EXPECT_EQ(cells.at("R/1/1310/power")[0], QStringLiteral("-3.25"));
    QTableView& view = *window.ResultsView;
    const QAbstractItemModel& model = window.Filtered();
    QStringList captions;
    for (int visual = 0; visual < model.columnCount(); ++visual) {
        captions << model.headerData(view.horizontalHeader()->logicalIndex(visual), Qt::Horizontal)
                        .toString();
    }
    EXPECT_EQ(captions.join(QLatin1Char('|')),
              QStringLiteral("Cable|Fiber|WaveLength|Power\n(dBm)|Loss A\u2192B\n(dB)|Loss "
                             "B\u2192A\n(dB)|Average\n(dB)|Limit\n(dB)|Margin\n(dB)|Verdict"));
    window.resize(700, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int verdictWidth = view.columnWidth(TJobResultsModel::Verdict);
    window.resize(1400, 400);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.columnWidth(TJobResultsModel::Verdict) > verdictWidth; }));
    view.sortByColumn(TJobResultsModel::Margin, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    const QHeaderView& header = *view.horizontalHeader();
    for (int column = 0; column < model.columnCount(); ++column) {
        // The caption in what the style leaves it beside a sort mark, as it paints it.
        QStyleOptionHeader caption;
        caption.initFrom(&header);
        caption.state |= QStyle::State_Horizontal;
        caption.rect = QRect(0, 0, view.columnWidth(column), header.height());
        caption.sortIndicator = QStyleOptionHeader::SortDown;
        const QString text = model.headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(header.fontMetrics().boundingRect(QRect(), 0, text).width(),
                  header.style()->subElementRect(QStyle::SE_HeaderLabel, &caption, &header).width())
            << text.toStdString() << " is cut";
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex index = model.index(r, column);
            EXPECT_LE(view.itemDelegate()->sizeHint(option, index).width(),
                      view.columnWidth(column))
                << index.data().toString().toStdString() << " is cut";
        }
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.index(r, TJobResultsModel::Fiber).data().toString() == QStringLiteral("1") &&
            !model.index(r, TJobResultsModel::Power).data().toString().isEmpty()) {
            view.setCurrentIndex(model.index(r, 0));
        }
    }
    // The same figure as the row's earlier cell showed.
    EXPECT_EQ(window.edtHistory->toPlainText(), QStringLiteral("A\u2192B: -3.10 dBm (download 1)"));
}

TEST_F(JobWindowTest, F5ReadsTheJobAgain) {
    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    TfrmJob& window = *JobWindow();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy loading(&Jobs(), &TJobController::Loading);
    QSignalSpy ready(&Jobs(), &TJobController::SnapshotReady);
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_EQ(loading.count(), 1);
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("Reading job Riser from ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, PatientWaitMs));
}

// The window's own void and "Count again" tell their outcome in its own status line, ahead
// of the counts read after them; a void download is marked at its line's start and greyed;
// another archive leaves nothing of the job in sight.
TEST_F(JobWindowTest, AVoidDownloadLeavesTheResultsAndCountsAgainWhenUnvoided) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TfrmJob& window = *JobWindow();
    ASSERT_EQ(window.lstDownloads->count(), 2);
    EXPECT_EQ(window.lblRows->text(), QStringLiteral("9 rows"));
    window.cbFilter->setCurrentIndex(1);
    EXPECT_EQ(window.lblRows->text(), QStringLiteral("1 of 9 rows"));
    window.cbFilter->setCurrentIndex(0);
    window.lstDownloads->setCurrentRow(1);
    jobDialogs_->VoidReasons.push_back("wrong reference");
    window.VoidClick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot()->Downloads[1].Void; }, PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Snapshot()->Downloads[1].VoidReason, "wrong reference");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.lstDownloads->item(1)->text().startsWith(QStringLiteral("VOID  2  "));
        },
        PatientWaitMs));
    EXPECT_TRUE(
        window.lstDownloads->item(1)->text().endsWith(QStringLiteral("reason: wrong reference")));
    const QColor grey = window.lstDownloads->palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(window.lstDownloads->item(1)->foreground().color(), grey);
    EXPECT_NE(window.lstDownloads->item(0)->foreground().color(), grey);
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("Download 2 made void; ")))
        << window.StatusText().toStdString();
    // Only the A→B readings count now: no pair, fibre 5 gone.
    EXPECT_EQ(RowCells(window).count("R/5/1310"), 0u);
    EXPECT_EQ(Snapshot()->Results.Counts.Pairs, 0u);

    window.lstDownloads->setCurrentRow(1);
    window.VoidClick(false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.StatusText().startsWith(
                QStringLiteral("Download 2 counts again; 9 rows"));
        },
        PatientWaitMs))
        << window.StatusText().toStdString();
    EXPECT_EQ(Snapshot()->Results.Counts.Pairs, 6u);

    ASSERT_NO_FATAL_FAILURE(UseArchive(dir_->File("other.sqlite")));
    EXPECT_EQ(window.Filtered().rowCount(), 0);
    EXPECT_EQ(window.lstDownloads->count(), 0);
    EXPECT_TRUE(window.edtHistory->toPlainText().isEmpty());
    EXPECT_EQ(window.lblRows->text(), QStringLiteral("0 rows"));
    EXPECT_EQ(window.StatusText(), QStringLiteral("No job open"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Job"));
}

// A download added with the wrong direction, voided, then fixed: the fix goes in, the list
// tells that it came after the void, and once counted again the pairs appear.
TEST_F(JobWindowTest, AFixedDirectionMakesThePairsAndAFixAfterAVoidIsTold) {
    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    ASSERT_NO_FATAL_FAILURE(SetFixtureBudget());
    ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-a-b.dump"));
    ASSERT_NO_FATAL_FAILURE(
        Add(Answers(TDirection::AToB, "Ann", "2026-11-02"), "Added download 1"));
    ASSERT_NO_FATAL_FAILURE(WaitForDownloads(1));
    ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-b-a.dump"));
    ASSERT_NO_FATAL_FAILURE(
        Add(Answers(TDirection::AToB, "Ann", "2026-11-03"), "Added download 2"));
    ASSERT_NO_FATAL_FAILURE(WaitForDownloads(2));
    EXPECT_EQ(Snapshot()->Results.Counts.Pairs, 0u);
    TfrmJob& window = *JobWindow();
    const std::string hash = Snapshot()->Downloads[1].RecordsSha256.substr(0, 8);
    EXPECT_TRUE(window.lstDownloads->item(1)->text().startsWith(
        QString::fromStdString("2  " + hash + "  2026-11-03  A\u2192B  Ann  ")))
        << window.lstDownloads->item(1)->text().toStdString();

    window.lstDownloads->setCurrentRow(1);
    jobDialogs_->VoidReasons.push_back("wrong direction?");
    window.VoidClick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot()->Downloads[1].Void; }, PatientWaitMs));
    // A fix that changes nothing writes nothing.
    window.lstDownloads->setCurrentRow(1);
    jobDialogs_->Fixes.push_back(TDownloadFix{});
    window.FixClick();
    EXPECT_EQ(window.StatusText(), QStringLiteral("Download 2 not fixed: nothing was changed"));
    TDownloadFix fix;
    fix.Direction = TDirection::BToA;
    jobDialogs_->Fixes.push_back(fix);
    window.FixClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Snapshot()->Downloads[1].Direction == TDirection::BToA; }, PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Status().toStdString(), "Download 2 (" + hash + ") fixed: direction B\u2192A");
    ASSERT_EQ(jobDialogs_->FixesOffered.size(), 2u);
    EXPECT_EQ(jobDialogs_->FixesOffered[1].Number, 2);
    EXPECT_EQ(jobDialogs_->FixesOffered[1].Direction, TDirection::AToB);
    const TDownload& fixed = Snapshot()->Downloads[1];
    ASSERT_FALSE(fixed.FixedAfterVoidAt.empty());
    EXPECT_TRUE(window.lstDownloads->item(1)->text().endsWith(QString::fromStdString(
        "  reason: wrong direction?; fixed after voiding by " + fixed.FixedAfterVoidBy + " on " +
        fixed.FixedAfterVoidAt + ": unvoid if the fix is right")))
        << window.lstDownloads->item(1)->text().toStdString();
    // Wider than the list: whole on hovering.
    EXPECT_EQ(window.lstDownloads->item(1)->toolTip(), window.lstDownloads->item(1)->text());
    EXPECT_EQ(Snapshot()->Results.Counts.Pairs, 0u);

    window.lstDownloads->setCurrentRow(1);
    window.VoidClick(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Snapshot()->Results.Counts.Pairs == 6u; }, PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(RowCells(window).at("R/1/1310")[1], QStringLiteral("0.48"));
    EXPECT_EQ(OpenArchive(dir_->File("jobs.sqlite"))->Downloads("Riser")[1].Direction,
              TDirection::BToA);
}

// Job → Sync with…: the same archive is refused in one message; a new file gets the whole
// job, and what it gains meanwhile comes back, each time with the counts told.
TEST_F(JobWindowTest, SyncWithASecondFileCopiesTheJobBothWaysAndTellsTheCounts) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    const std::string here = dir_->File("jobs.sqlite");
    const std::string laptop = dir_->File("laptop.sqlite");
    const auto sync = [&](const std::string& location) {
        jobDialogs_->SyncWith.push_back(ArchiveAt(location));
        Menu().SyncJobClick();
        return QTest::qWaitFor(
            [&] {
                return Status().startsWith(QStringLiteral("Synced")) ||
                       Status().contains(QStringLiteral("failed"));
            },
            PatientWaitMs);
    };
    ASSERT_TRUE(sync(here)) << Status().toStdString();
    EXPECT_TRUE(
        Status().startsWith(QString::fromStdString("Syncing job Riser with " + here + " failed: ")))
        << Status().toStdString();

    const std::size_t events = OpenArchive(here)->Events("Riser").size();
    QSignalSpy progress(&Jobs(), &TJobController::Progress);
    ASSERT_TRUE(sync(laptop)) << Status().toStdString();
    EXPECT_EQ(Status().toStdString(), "Synced job Riser with " + laptop +
                                          ": from it 0 downloads, 0 decisions; to it the job "
                                          "made, 2 downloads, " +
                                          std::to_string(events) + " decisions");
    ASSERT_GE(progress.count(), 2);
    EXPECT_EQ(progress.last()[0].toString().toStdString(),
              "Syncing job Riser with " + laptop + ": downloads: 2 of 2");

    std::size_t laptopEvents = 0;
    {
        const std::unique_ptr<TArchive> other = OpenArchive(laptop);
        other->AddDownload(
            "Riser", MakeDownload(DumpRecords("meter2-retest-a-b.dump"), "Meter 2", "/dev/ttyUSB1",
                                  Answers(TDirection::AToB, "Cy", "2026-11-04")));
        other->SetVoid("Riser", 1, true, "reference drifted");
        laptopEvents = other->Events("Riser").size();
    }
    ASSERT_TRUE(sync(laptop)) << Status().toStdString();
    EXPECT_EQ(Status().toStdString(), "Synced job Riser with " + laptop + ": from it 1 download, " +
                                          std::to_string(laptopEvents - events) +
                                          " decisions; to it 0 downloads, 0 decisions");
    ASSERT_NO_FATAL_FAILURE(WaitForDownloads(3));
    EXPECT_TRUE(Snapshot()->Downloads[0].Void);
    EXPECT_EQ(OpenArchive(here)->Events("Riser").size(), laptopEvents);
}

TEST_F(JobWindowTest, ExportJobWritesTheJobDocumentOfTheArchive) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    fileDialogs_->Answers.push_back(QString::fromStdString(dir_->File("riser.json")));
    Menu().ExportJobClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("Exported")); },
                                PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Exported job Riser to ") +
                            QString::fromStdString(dir_->File("riser.json")));
    const std::string text = ReadWholeFile(dir_->File("riser.json"));
    // Byte for byte the document the archive gives, with no line end added.
    EXPECT_EQ(text, ExportJob(*OpenArchive(dir_->File("jobs.sqlite")), "Riser"));
    const TJobDocument document = ReadJobDocument(text, "riser.json");
    EXPECT_EQ(document.Job.Customer, "City fibre");
    ASSERT_EQ(document.Downloads.size(), 2u);
    const TJobState state = DeriveJobState("Riser", document.Events);
    ASSERT_EQ(state.Downloads.size(), 2u);
    EXPECT_EQ(state.Downloads[1].Direction, TDirection::BToA);
}

// The window's exports never write over the archive in use (nor any other archive).
TEST_F(JobWindowTest, NoExportReplacesTheArchiveInUse) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    const std::string archive = dir_->File("jobs.sqlite");
    fileDialogs_->Answers.push_back(QString::fromStdString(archive));
    Menu().ExportJobClick();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().contains(QStringLiteral("failed")); }, PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Exporting the job failed: It is the archive of jobs in "
                                       "use, which no output may replace"));
    EXPECT_EQ(OpenArchive(archive, TArchiveCreation::MustExist)->Downloads("Riser").size(), 2u);
}

// The text of a report without the line that says when it was printed.
std::string ReportTextWithoutTime(const std::string& path) {
    std::string text = PdfText(path);
    const std::size_t at = text.find("Printed ");
    if (at != std::string::npos) {
        text.erase(at, text.find('\n', at) - at);
    }
    return text;
}

TEST_F(JobWindowTest, TheJobReportIsTheOneMeridaxCliWrites) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    EXPECT_TRUE(Menu().actJobReport->isEnabled());
    fileDialogs_->Answers.push_back(QString::fromStdString(dir_->File("window.pdf")));
    Menu().JobReportClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("Wrote")); },
                                PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Wrote the report of job Riser to ") +
                            QString::fromStdString(dir_->File("window.pdf")));
    const TRunResult cli = RunToEnd({MERIDAX_CLI, "job", "report", "Riser", "--to",
                                     dir_->File("cli.pdf"), "--archive", dir_->File("jobs.sqlite")},
                                    {}, PatientWait);
    ASSERT_EQ(cli.TermSignal, 0) << cli.Err;
    const std::string window = ReportTextWithoutTime(dir_->File("window.pdf"));
    EXPECT_NE(window.find("Riser"), std::string::npos);
    EXPECT_NE(window.find("City fibre"), std::string::npos);
    EXPECT_EQ(window, ReportTextWithoutTime(dir_->File("cli.pdf")));
}

TEST(JobResultsModelTest, AReadingWithoutADirectionStandsInAverage) {
    TJobRow row;
    row.Row.Cable = "R";
    row.Row.Fiber = "1";
    row.Row.WaveLengthKey = 1310;
    row.Row.IsRelative = true;
    row.Row.Shape = TRowShape::Single;
    row.Row.Reading.Value = -0.4;
    row.Row.Reading.Download = 1;
    row.Row.Reading.Verdict = {TVerdictKind::Pass, 0.4, 1.0, 0.6};
    row.Row.Limit = 1.0;
    row.Row.Margin = 0.6;
    row.Row.Kind = TVerdictKind::Pass;
    EXPECT_EQ(JobCellText(row, TJobResultsModel::AToB), QString());
    EXPECT_EQ(JobCellText(row, TJobResultsModel::BToA), QString());
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Average), QStringLiteral("0.40"));
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Margin), QStringLiteral("0.60"));
    // The digits of the job's report: the limit's three, and the loss over it in them.
    row.Row.Reading.Verdict = {TVerdictKind::Fail, 1.817, 1.815, 1.815 - 1.817};
    row.Row.Limit = 1.815;
    row.Row.Margin = 1.815 - 1.817;
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Average), QStringLiteral("1.817"));
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Limit), QStringLiteral("1.815"));
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Margin), QStringLiteral("-0.002"));
    row.Row.Reading.Direction = TDirection::BToA;
    row.Row.Shape = TRowShape::OneDirection;
    EXPECT_EQ(JobCellText(row, TJobResultsModel::BToA), QStringLiteral("1.817"));
    EXPECT_EQ(JobCellText(row, TJobResultsModel::Average), QString());
}

TEST_F(JobWindowTest, AnAddPostedBeforeTheArchiveIsSwitchedIsNotLost) {
    UseArchive(dir_->File("first.sqlite"));
    MakeJob("Riser");
    OpenDump("meter1-a-b.dump");
    jobDialogs_->Adds.push_back(Answers(TDirection::AToB, "Ann", "2026-11-02"));
    Menu().AddToJobClick();
    // The add is posted once the dialog, asked after the job's downloads are read, is answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobDialogs_->Adds.empty(); }, PatientWaitMs));
    UseArchive(dir_->File("second.sqlite"));
    EXPECT_FALSE(Jobs().HasJob());
    EXPECT_FALSE(Menu().actAddToJob->isEnabled());
    const std::unique_ptr<TArchive> first = OpenArchive(dir_->File("first.sqlite"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first->Downloads("Riser").size() == 1; }, PatientWaitMs));
    EXPECT_EQ(first->Downloads("Riser")[0].Readings.size(), 8u);
    // The new archive is the one the menu uses now.
    MakeJob("Riser");
    EXPECT_EQ(JobWindow()->lblArchive->text(),
              QStringLiteral("Archive: ") + QString::fromStdString(dir_->File("second.sqlite")));
}

TEST_F(JobWindowTest, OpenJobListsTheArchivesJobsNewestFirst) {
    UseArchive(dir_->File("jobs.sqlite"));
    MakeJob("Older");
    MakeJob("Newer");
    jobDialogs_->OpenJobs.push_back(std::string("Older"));
    Menu().OpenJobClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot() && Snapshot()->Job.Name == "Older"; },
                                PatientWaitMs));
    ASSERT_EQ(jobDialogs_->ListedJobs.size(), 2u);
    EXPECT_EQ(jobDialogs_->ListedJobs[0].Name, "Newer");
    EXPECT_EQ(jobDialogs_->ListedJobs[1].Customer, "City fibre");
    EXPECT_EQ(jobDialogs_->ListedJobs[1].Site, "Tower 2");

    // Asked again, the open job is the one chosen, and the status line no longer says that
    // the list is coming.
    QString statusWhenAsked = QStringLiteral("not asked");
    jobDialogs_->OnAskOpenJob = [&] { statusWhenAsked = Status(); };
    jobDialogs_->OpenJobs.push_back(std::nullopt);
    Menu().OpenJobClick();
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Listing the jobs of ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobDialogs_->OpenJobs.empty(); }, PatientWaitMs));
    EXPECT_EQ(jobDialogs_->OfferedCurrent, "Older");
    EXPECT_EQ(statusWhenAsked, QString());
    // The dialog itself starts on the job given, else on the newest.
    TQtJobDialogs dialogs;
    for (const std::string& current : {std::string("Older"), std::string()}) {
        QString chosen;
        TModalWatch watch([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstJobs"));
            ASSERT_TRUE(list && list->currentItem());
            chosen = list->currentItem()->text(0);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const auto name = dialogs.AskOpenJob(frm_.get(), jobDialogs_->ListedJobs, current);
        ASSERT_TRUE(watch.Seen());
        const std::string expected = current.empty() ? "Newer" : current;
        EXPECT_EQ(chosen.toStdString(), expected);
        EXPECT_EQ(name, expected);
    }
}

// The Archive dialog's password hint and every column of Open job's list are read whole at
// the sizes the dialogs open with.
TEST_F(JobWindowTest, TheArchiveHintAndTheJobListShowWhole) {
    // A short default location, which leaves the dialog no wider than its fields make it.
    const QByteArray before = qgetenv("MERIDAX_ARCHIVE");
    qputenv("MERIDAX_ARCHIVE", "/a.sqlite");
    const auto restore = std::shared_ptr<void>(nullptr, [&](void*) {
        before.isNull() ? qunsetenv("MERIDAX_ARCHIVE") : qputenv("MERIDAX_ARCHIVE", before);
    });
    TQtJobDialogs dialogs;
    TModalWatch archive([](QWidget* dialog) {
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        ASSERT_TRUE(password);
        EXPECT_TRUE(password->placeholderText().startsWith(QStringLiteral("kept until")));
        EXPECT_TRUE(ShowsPlaceholderWhole(*password));
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(dialogs.AskArchive(frm_.get(), TArchiveChoice{}).has_value());
    ASSERT_TRUE(archive.Seen());

    TJobEntry entry;
    entry.Name = "Riser 4, Main Street office building A, floors 1 to 12";
    entry.Customer = "City fibre network services of the north district";
    entry.Site = "Tower 2, basement plant room";
    entry.Downloads = 12;
    entry.LastAddedAt = "2026-11-02T10:15:00Z";
    TModalWatch list([](QWidget* dialog) {
        auto* jobs = dialog->findChild<QTreeWidget*>(QStringLiteral("lstJobs"));
        ASSERT_TRUE(jobs);
        const QHeaderView& header = *jobs->header();
        for (int column = 0; column < jobs->columnCount(); ++column) {
            EXPECT_GE(header.sectionSize(column),
                      jobs->fontMetrics().horizontalAdvance(jobs->topLevelItem(0)->text(column)))
                << column;
            EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column),
                      jobs->viewport()->width())
                << column;
        }
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(dialogs.AskOpenJob(frm_.get(), {entry}, "").has_value());
    ASSERT_TRUE(list.Seen());

    // New job's fields show a name as long as a street address whole.
    TModalWatch newJob([&](QWidget* dialog) {
        for (const char* name : {"edtName", "edtCustomer", "edtSite", "edtContractor"}) {
            auto* field = dialog->findChild<QLineEdit*>(QLatin1String(name));
            ASSERT_TRUE(field);
            field->setPlaceholderText(QStringLiteral("Riser 4, Main Street office building A"));
            EXPECT_TRUE(ShowsPlaceholderWhole(*field)) << name;
        }
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(dialogs.AskNewJob(frm_.get()).has_value());
    ASSERT_TRUE(newJob.Seen());
}

// A file named under Archive… that is no archive is made only when the user says so; listing
// the jobs of a missing archive makes none, and New job… makes it.
TEST_F(JobWindowTest, AnArchiveIsMadeOnlyByTheUsersWordOrANewJob) {
    const std::string typo = dir_->File("nonexistent/dir/a.sqlite");
    jobDialogs_->Archives.push_back(ArchiveAt(typo));
    jobDialogs_->MakeArchives.push_back(false);
    Menu().ArchiveClick();
    EXPECT_EQ(jobDialogs_->MakeArchivesAsked, QStringList{QString::fromStdString(typo)});
    EXPECT_EQ(Status().toStdString(), "Archive not changed: no archive at " + typo);
    EXPECT_FALSE(Jobs().HasArchive());

    // Chosen in an earlier run and gone since: Open job… tells so, and asks nothing.
    const std::string gone = dir_->File("gone/jobs.sqlite");
    TJobSettings().Store(ArchiveAt(gone));
    Menu().OpenJobClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(QStringLiteral("failed")); },
                                PatientWaitMs));
    EXPECT_EQ(Status().toStdString(),
              "Listing the jobs failed: there is no archive " + gone +
                  ": New job\u2026 makes one there, Archive\u2026 chooses another");
    EXPECT_FALSE(std::filesystem::exists(dir_->File("gone")));
    EXPECT_FALSE(std::filesystem::exists(dir_->File("nonexistent")));
    ASSERT_NO_FATAL_FAILURE(MakeJob("Riser"));
    EXPECT_EQ(OpenArchive(gone, TArchiveCreation::MustExist)->ListJobs().size(), 1u);

    // Yes makes the archive at once.
    const std::string made = dir_->File("made.sqlite");
    jobDialogs_->Archives.push_back(ArchiveAt(made));
    jobDialogs_->MakeArchives.push_back(true);
    Menu().ArchiveClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ArchiveFileMissing(made); }, PatientWaitMs));
    EXPECT_TRUE(OpenArchive(made, TArchiveCreation::MustExist)->ListJobs().empty());
    EXPECT_TRUE(jobDialogs_->MakeArchives.empty());
}

TEST_F(JobWindowTest, ABadBudgetOrLogoIsRefusedWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    WriteTextFile(dir_->File("bad.json"), "{\"max_loss_db\": \"much\"}");
    TJobProperties properties;
    properties.BudgetFile = QString::fromStdString(dir_->File("bad.json"));
    jobDialogs_->Properties.push_back(properties);
    Menu().JobPropertiesClick();
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Job not changed: "))) << Status().toStdString();
    EXPECT_TRUE(Status().contains(QStringLiteral("bad.json"))) << Status().toStdString();

    WriteTextFile(dir_->File("logo.png"), "not a picture");
    properties.BudgetFile.clear();
    properties.LogoFile = QString::fromStdString(dir_->File("logo.png"));
    jobDialogs_->Properties.push_back(properties);
    Menu().JobPropertiesClick();
    EXPECT_EQ(Status(), QStringLiteral("Job not changed: %1 is no PNG picture")
                            .arg(QString::fromStdString(dir_->File("logo.png"))));
    EXPECT_TRUE(OpenArchive(dir_->File("jobs.sqlite"))->FindJob("Riser")->Budgets.empty());
}

// Job properties takes the window's loss budget as its file would hold it and the fibres
// each cable should have, which the Untested filter then shows; the dialog shows the budget in
// force and the table as the job has them.
TEST_F(JobWindowTest, JobPropertiesTakeTheWindowsBudgetAndTheExpectedFibres) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TBudget budget;
    budget.Name = "Window riser";
    budget.MaxLossDb = {{1310, 0.45}, {1550, 0.9}};
    frm_->SetBudget(budget);
    TJobProperties properties;
    properties.Customer = "City fibre";
    properties.UseWindowBudget = true;
    properties.ExpectedFibres = {{"R", 6}, {"S", 2}};
    jobDialogs_->Properties.push_back(properties);
    Menu().JobPropertiesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Snapshot() && Snapshot()->Job.Budgets.size() == 2; },
                                PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(jobDialogs_->WindowBudgetsOffered.back(), QStringLiteral("Window riser"));
    const TJob job = Snapshot()->Job;
    EXPECT_EQ(job.Budgets.back().Json, BudgetToJson(budget));
    EXPECT_EQ(job.ExpectedFibres, (std::map<std::string, int>{{"R", 6}, {"S", 2}}));
    TfrmJob& window = *JobWindow();
    window.cbFilter->setCurrentIndex(4);  // Untested
    QStringList untested;
    for (int row = 0; row < window.Filtered().rowCount(); ++row) {
        untested << window.Filtered().index(row, TJobResultsModel::Cable).data().toString() + "/" +
                        window.Filtered().index(row, TJobResultsModel::Fiber).data().toString();
    }
    EXPECT_EQ(untested, (QStringList{"R/6", "S/1", "S/2"}));

    // The Qt dialog shows what the job has; S at 0 and a new cable T give only those changes.
    TQtJobDialogs dialogs;
    TModalWatch watch([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Job properties \u2013 Riser"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblBudgetInForce"))->text(),
                  QStringLiteral("Window riser"));
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkWindowBudget"));
        ASSERT_TRUE(box && !box->isEnabled());
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tblExpectedFibres"));
        ASSERT_TRUE(table && table->rowCount() == 2);
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("R"));
        EXPECT_EQ(qobject_cast<QSpinBox*>(table->cellWidget(0, 1))->value(), 6);
        qobject_cast<QSpinBox*>(table->cellWidget(1, 1))->setValue(0);
        dialog->findChild<QPushButton*>(QStringLiteral("btnAddCable"))->click();
        table->item(2, 0)->setText(QStringLiteral(" T "));
        qobject_cast<QSpinBox*>(table->cellWidget(2, 1))->setValue(12);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto given = dialogs.AskJobProperties(frm_.get(), job, std::nullopt);
    ASSERT_TRUE(watch.Seen());
    ASSERT_TRUE(given.has_value());
    EXPECT_FALSE(given->UseWindowBudget);
    const TJobChanges changes = JobPropertiesChanges(*given, job, std::nullopt);
    EXPECT_EQ(changes.ExpectedFibres, (std::map<std::string, int>{{"S", 0}, {"T", 12}}));
    EXPECT_FALSE(changes.BudgetJson.has_value());
    properties.UseWindowBudget = true;
    EXPECT_THROW(JobPropertiesChanges(properties, job, std::nullopt), std::runtime_error);
}

// Root writes any file, so the window that adds runs in a child that became nobody when the
// tests run as root (as the user otherwise): the archive's file is closed to writing for both.
TEST_F(JobWindowTest, AReadOnlyArchiveRefusesTheAddWithAMessage) {
    const std::string archive = dir_->File("jobs.sqlite");
    OpenArchive(archive)->CreateJob(NamedJob("Riser"));
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_->Path().c_str(), 0755), 0);
    if (const auto why = WhyNobodyCannotUse(archive, R_OK)) {
        GTEST_SKIP() << *why;
    }
    ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-a-b.dump"));
    // Chosen as under Archive... in an earlier run: the child need not write the settings.
    TJobSettings().Store(ArchiveAt(archive));
    jobDialogs_->OpenJobs.push_back(std::string("Riser"));
    jobDialogs_->Adds.push_back(Answers(TDirection::AToB, "Ann", "2026-11-02"));
    // The child says the status line's last text on its standard output.
    TSubprocessOptions asNobody;
    asNobody.AsNobody = true;
    TSubprocess child(
        [this] {
            Menu().OpenJobClick();
            const bool opened =
                QTest::qWaitFor([&] { return Snapshot() != nullptr; }, PatientWaitMs);
            if (opened) {
                Menu().AddToJobClick();
                (void)QTest::qWaitFor([&] { return Status().contains(QStringLiteral("failed")); },
                                      PatientWaitMs);
            }
            const std::string said = Status().toStdString();
            const bool written = ::write(STDOUT_FILENO, said.data(), said.size()) ==
                                 static_cast<ssize_t>(said.size());
            return opened && written ? 0 : 1;
        },
        asNobody);
    const std::string status = child.ReadAll(2 * PatientWait);
    ASSERT_EQ(child.Wait(PatientWait), 0) << status;
    EXPECT_TRUE(status.starts_with("Adding to job Riser failed: ")) << status;
    EXPECT_TRUE(OpenArchive(archive)->Downloads("Riser").empty());
}

// Save a copy… in the Archive dialog writes the archive in use, whole, into a file of its own.
TEST_F(JobWindowTest, SaveACopyWritesTheWholeArchiveInUse) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TArchiveChoice choice = ArchiveAt(dir_->File("jobs.sqlite"));
    choice.SaveCopy = true;
    jobDialogs_->Archives.push_back(choice);
    const std::string copy = dir_->File("copy.sqlite");
    fileDialogs_->Answers.push_back(QString::fromStdString(copy));
    Menu().ArchiveClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith(QStringLiteral("Saved")); },
                                PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(Status().toStdString(),
              "Saved a copy of the archive " + dir_->File("jobs.sqlite") + " to " + copy);
    EXPECT_EQ(OpenArchive(copy, TArchiveCreation::MustExist)->Downloads("Riser").size(), 2u);
}

// An archive that cannot be opened is told once: the watch of waits set up with it says
// nothing more.
TEST_F(JobWindowTest, AnArchiveThatCannotBeOpenedIsToldOnce) {
    WriteFileBytes(dir_->File("notes.sqlite"), "not an archive\n");
    QSignalSpy openFailed(&Jobs(), &TJobController::OpenFailed);
    QSignalSpy failed(&Jobs(), &TJobController::Failed);
    UseArchive(dir_->File("notes.sqlite"));
    // A work posted after the open: its failure comes after all the open's.
    Jobs().ListJobs([](std::vector<TJobEntry>) {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return failed.count() > 0 && failed.last()[0].toString().startsWith("Listing"); },
        PatientWaitMs))
        << Status().toStdString();
    EXPECT_EQ(openFailed.count(), 1);
    EXPECT_EQ(failed.count(), 2);
}

// An add that finds another program writing the archive waits, the status line says so, and
// Job → Stop waiting for the archive ends it with nothing added.
TEST_F(JobWindowTest, AnAddWaitingForAnotherProgramIsToldAndCanBeStopped) {
    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    ASSERT_NO_FATAL_FAILURE(OpenDump("meter1-a-b.dump"));
    TSqliteConnection other("file:" + dir_->File("jobs.sqlite"), SQLITE_OPEN_READWRITE);
    other.Execute("BEGIN IMMEDIATE");
    jobDialogs_->Adds.push_back(Answers(TDirection::AToB, "Ann", "2026-11-02"));
    Menu().AddToJobClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Status().startsWith(QStringLiteral("Waiting for another program")); },
        PatientWaitMs))
        << Status().toStdString();
    EXPECT_TRUE(Menu().actStopWaiting->isEnabled());
    Menu().actStopWaiting->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().contains(QStringLiteral("failed")); }, PatientWaitMs))
        << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(QStringLiteral("nothing was added, and trying again may help")))
        << Status().toStdString();
    EXPECT_FALSE(Menu().actStopWaiting->isEnabled());
    other.Execute("ROLLBACK");
    EXPECT_TRUE(OpenArchive(dir_->File("jobs.sqlite"))->Downloads("Riser").empty());
}

// The Add dialog shows the job's whole name, what is added and the answers proposed, and gives
// what was chosen; a warning of the direction chosen goes back to the answers unless the user
// adds anyway.
TEST_F(JobWindowTest, TheAddDialogShowsWhatIsAddedAndQuestionsAWarnedDirection) {
    const QString longName = QStringLiteral("Riser 4, Main Street office building A");
    TAddContext context;
    context.JobName = longName;
    context.WhatText = QStringLiteral("7 readings: all records of this import");
    context.Proposed = Answers(TDirection::BToA, "Zo\u00eb", "2026-11-03");
    context.Warning = [](TDirection direction) {
        return direction == TDirection::AToB ? QStringLiteral("same end again?") : QString();
    };
    TQtJobDialogs dialogs;
    std::vector<std::unique_ptr<TModalWatch>> later;
    QStringList seen;
    const auto clickOk = [](QWidget* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    // Then the warning, Go back, the dialog again with A→B kept, B→A chosen and OK.
    const auto goBack = [&](QWidget* box) {
        seen << box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        later.push_back(std::make_unique<TModalWatch>([&](QWidget* dialog) {
            auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("cbDirection"));
            seen << direction->currentText();
            direction->setCurrentIndex(direction->findText(QStringLiteral("B\u2192A")));
            clickOk(dialog);
        }));
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Go back")) {
                button->click();
            }
        }
    };
    TModalWatch watch([&](QWidget* dialog) {
        auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("cbDirection"));
        auto* person = dialog->findChild<QLineEdit*>(QStringLiteral("edtOperator"));
        auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("edtTestDate"));
        ASSERT_TRUE(direction && person && date);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblAddJob"))->text(),
                  QStringLiteral("Job: ") + longName);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblAddWhat"))->text(),
                  context.WhatText);
        EXPECT_EQ(direction->currentText(), QStringLiteral("B\u2192A"));
        EXPECT_EQ(person->text(), QStringLiteral("Zo\u00eb"));
        EXPECT_EQ(date->date(), QDate(2026, 11, 3));
        direction->setCurrentIndex(direction->findText(QStringLiteral("A\u2192B")));
        date->setDate(QDate(2026, 11, 9));
        later.push_back(std::make_unique<TModalWatch>(goBack));
        clickOk(dialog);
    });
    const std::optional<TAddAnswers> answers = dialogs.AskAddToJob(frm_.get(), context);
    ASSERT_TRUE(watch.Seen());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("same end again?"), QStringLiteral("A\u2192B")}));
    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(answers->Direction, TDirection::BToA);
    EXPECT_EQ(answers->Operator, "Zo\u00eb");
    EXPECT_EQ(answers->TestDate, "2026-11-09");
}

// What is proposed and warned of, from a job's downloads: the direction that completes the
// pairs, the latest download's operator and date; a warning only for most readings re-tested
// within a day.
TEST_F(JobWindowTest, TheAddProposalCompletesPairsAndWarnsOfTheSameEndAgain) {
    const TMeraniaArray records = {Relative("C", "1", 1310, -0.4, -10),
                                   Relative("C", "2", 1310, -0.5, -10),
                                   Relative("C", "3", 1310, -0.6, -10)};
    const auto download = [&](std::int64_t number, TDirection direction, std::size_t fibres,
                              const char* addedAt) {
        TDownload made;
        made.Number = number;
        made.Direction = direction;
        made.Operator = "Op" + std::to_string(number);
        made.TestDate = "2026-11-0" + std::to_string(number);
        made.AddedAt = addedAt;
        for (std::size_t i = 0; i < fibres; ++i) {
            made.Readings.push_back({records[i], TDirection::None});
        }
        return made;
    };
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-12-07T10:03:30Z"), Qt::ISODate);
    const TDownload aToB = download(1, TDirection::AToB, 3, "2026-12-07T10:00:00.123456Z");
    const TDownload bToA = download(2, TDirection::BToA, 2, "2026-12-05T10:00:00.000000Z");
    const TAddAnswers previous = Answers(TDirection::AToB, "Other job's", "2026-10-01");
    struct TCase {
        std::vector<TDownload> Downloads;
        TDirection Proposed;
        std::string Operator;
        QString AToBWarning;
        QString BToAWarning;
    };
    const QString sameEnd = QStringLiteral(
        "3 of 3 readings would replace readings of download "
        "1, added 3 minutes ago: is this the other end?");
    const std::vector<TCase> cases = {
        {{}, TDirection::None, "Other job's", {}, {}},
        {{aToB}, TDirection::BToA, "Op1", sameEnd, {}},
        // Two days old, and B→A for two of three: no warning; A→B pairs them.
        {{bToA}, TDirection::AToB, "Op2", {}, {}},
        // Both directions there: the latest download's.
        {{aToB, bToA}, TDirection::BToA, "Op2", sameEnd, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const TCase& c = cases[i];
        const TAddAnswers proposed =
            ProposeAddAnswers(c.Downloads, records, previous, QDate(2026, 12, 7));
        EXPECT_EQ(proposed.Direction, c.Proposed);
        EXPECT_EQ(proposed.Operator, c.Operator);
        EXPECT_EQ(proposed.TestDate,
                  c.Downloads.empty() ? "2026-12-07" : c.Downloads.back().TestDate);
        EXPECT_EQ(RetestWarning(c.Downloads, records, TDirection::AToB, now), c.AToBWarning);
        EXPECT_EQ(RetestWarning(c.Downloads, records, TDirection::BToA, now), c.BToAWarning);
    }
}

// The status line names the open job, its archive in the tooltip; Show job (Ctrl+J) brings
// the closed Job window back where it was.
TEST_F(JobWindowTest, TheOpenJobIsShownAndItsWindowComesBackWhereItWas) {
    auto* label = frm_->findChild<QLabel*>(QStringLiteral("lblOpenJob"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("No job open"));
    EXPECT_FALSE(Menu().actShowJob->isEnabled());
    EXPECT_EQ(Menu().actShowJob->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
    ASSERT_NO_FATAL_FAILURE(MakeRiser());
    EXPECT_EQ(label->text(), QStringLiteral("Job: Riser"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Job: Riser\nArchive: ") +
                                    QString::fromStdString(dir_->File("jobs.sqlite")));
    TfrmJob* window = Menu().JobWindow();
    ASSERT_TRUE(window && window->isVisible());
    window->setGeometry(QRect(130, 90, 610, 420));
    const QRect before = window->geometry();
    window->close();
    ASSERT_FALSE(window->isVisible());
    window->move(0, 0);  // as a window manager may place it anew
    Menu().actShowJob->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
}

// The Fix dialog shows the download as it is and gives only what the user changed; Sync with…
// gives the file or database chosen.
TEST_F(JobWindowTest, TheFixAndSyncDialogsGiveOnlyWhatWasChosen) {
    TDownload download;
    download.Number = 2;
    download.RecordsSha256 = "3f2a9c1e77";
    download.Direction = TDirection::AToB;
    download.TestDate = "2026-11-03";
    download.Operator = "Ann";
    struct TCase {
        std::function<void(QComboBox*, QDateEdit*, QLineEdit*)> Change;
        std::optional<TDirection> Direction;
        std::optional<std::string> TestDate, Operator;
    };
    const TCase cases[] = {
        {[](QComboBox*, QDateEdit*, QLineEdit*) {}, {}, {}, {}},
        {[](QComboBox*, QDateEdit*, QLineEdit* person) { person->setText(" Ben "); },
         {},
         {},
         "Ben"},
        {[](QComboBox* direction, QDateEdit* date, QLineEdit*) {
             direction->setCurrentIndex(direction->findText(QStringLiteral("B\u2192A")));
             date->setDate(QDate(2026, 11, 5));
         },
         TDirection::BToA,
         "2026-11-05",
         {}}};
    TQtJobDialogs dialogs;
    for (const TCase& test : cases) {
        TModalWatch watch([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Fix download 2 (3f2a9c1e)"));
            auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("cbDirection"));
            auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("edtTestDate"));
            auto* person = dialog->findChild<QLineEdit*>(QStringLiteral("edtOperator"));
            ASSERT_TRUE(direction && date && person);
            EXPECT_EQ(direction->currentText(), QStringLiteral("A\u2192B"));
            EXPECT_EQ(date->date(), QDate(2026, 11, 3));
            EXPECT_EQ(person->text(), QStringLiteral("Ann"));
            test.Change(direction, date, person);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const std::optional<TDownloadFix> fix = dialogs.AskFix(frm_.get(), download);
        ASSERT_TRUE(watch.Seen());
        ASSERT_TRUE(fix.has_value());
        EXPECT_EQ(fix->Direction, test.Direction);
        EXPECT_EQ(fix->TestDate, test.TestDate);
        EXPECT_EQ(fix->Operator, test.Operator);
    }

    TModalWatch watch([](QWidget* dialog) {
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("edtFile"));
        ASSERT_TRUE(file);
        file->setText(QStringLiteral(" /media/ann/laptop.sqlite "));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const std::optional<TArchiveChoice> choice =
        dialogs.AskSyncWith(frm_.get(), QStringLiteral("Riser"));
    ASSERT_TRUE(watch.Seen());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->Kind, TArchiveChoice::TKind::File);
    EXPECT_EQ(choice->Location, "/media/ann/laptop.sqlite");
}

TEST(JobSettingsTest, APasswordIsKeptForTheRunButNeverStored) {
    TTempFolder folder;
    const QString file = QString::fromStdString(folder.File("job.ini"));
    TJobSettings settings(file);
    TArchiveChoice choice;
    choice.Kind = TArchiveChoice::TKind::Postgres;
    choice.Location = "postgresql://ann:s3cr%40t@db.example:5433/jobs?sslmode=require";
    settings.Store(choice);
    EXPECT_EQ(settings.Location(),
              "postgresql://ann@db.example:5433/jobs?sslmode=require&password=s3cr%40t");
    const std::string stored = ReadWholeFile(folder.File("job.ini"));
    EXPECT_EQ(stored.find("s3cr"), std::string::npos) << stored;
    EXPECT_NE(stored.find("postgresql://ann@db.example:5433/jobs?sslmode=require"),
              std::string::npos)
        << stored;
    // The next run knows the archive but not the password (libpq's ~/.pgpass may).
    TJobSettings nextRun(file);
    EXPECT_EQ(nextRun.Location(), "postgresql://ann@db.example:5433/jobs?sslmode=require");
    EXPECT_EQ(nextRun.Stored().Kind, TArchiveChoice::TKind::Postgres);
}

// The password leaves every location libpq reads, also those a URL class refuses; one libpq
// cannot read is refused, and neither the settings nor the message hold its password.
TEST(JobSettingsTest, APasswordNeverReachesTheSettings) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://db/jobs?password=p%26w&sslmode=require",
         "postgresql://db/jobs?sslmode=require"},
        {"postgres://ann:p%26w@db/jobs", "postgres://ann@db/jobs"},
        {"postgresql://ann:p%26w@h1:5432,h2:5433/jobs", "postgresql://ann@h1:5432,h2:5433/jobs"},
        {"postgresql://ann:p%26w@%2Frun%2Fpostgresql/jobs",
         "postgresql://ann@%2Frun%2Fpostgresql/jobs"},
        {"postgresql://ann:p&w|^{}\"@db/jobs", "postgresql://ann@db/jobs"},
        {"postgresql://db/jobs?pass%77ord=p%26w", "postgresql://db/jobs"},
        {"/home/ann/jobs:x@y.sqlite", "/home/ann/jobs:x@y.sqlite"}};
    for (const auto& [uri, kept] : cases) {
        std::string password;
        EXPECT_EQ(UriWithoutPassword(uri, &password), kept) << uri;
        EXPECT_EQ(password, kept == uri                           ? ""
                            : uri.find("|^") != std::string::npos ? "p&w|^{}\""
                                                                  : "p&w")
            << uri;
    }
    EXPECT_EQ(UriWithPassword("postgresql://ann@db/jobs", "s p@ce"),
              "postgresql://ann@db/jobs?password=s%20p%40ce");
    TTempFolder folder;
    TJobSettings settings(QString::fromStdString(folder.File("job.ini")));
    for (const std::string& uri : {std::string("postgresql://ann:S3cr%zzet@db/jobs"),
                                   std::string("postgresql://ann:p@S3cret@db/jobs")}) {
        TArchiveChoice choice;
        choice.Kind = TArchiveChoice::TKind::Postgres;
        choice.Location = uri;
        try {
            settings.Store(choice);
            ADD_FAILURE() << uri;
        } catch (const EArchiveError& error) {
            EXPECT_EQ(std::string(error.what()).find("S3c"), std::string::npos) << error.what();
            EXPECT_EQ(error.code(), TArchiveErrc::BadInput);
        }
        std::error_code ignored;
        const std::string stored = std::filesystem::exists(folder.File("job.ini"), ignored)
                                       ? ReadWholeFile(folder.File("job.ini"))
                                       : std::string();
        EXPECT_EQ(stored.find("S3c"), std::string::npos) << stored;
    }
}

TEST(JobSettingsTest, NothingChosenTakesTheArchiveOfTheEnvironment) {
    TTempFolder folder;
    const std::string location = folder.File("env.sqlite");
    setenv("MERIDAX_ARCHIVE", location.c_str(), 1);
    TJobSettings settings(QString::fromStdString(folder.File("job.ini")));
    EXPECT_EQ(settings.Location(), location);
    // The Archive dialog says which archive "nothing chosen" is, a password never shown.
    EXPECT_EQ(StandardArchiveCaption().toStdString(), "$MERIDAX_ARCHIVE: " + location);
    setenv("MERIDAX_ARCHIVE", "postgresql://ann:s3cret@db/jobs", 1);
    EXPECT_EQ(StandardArchiveCaption().indexOf(QStringLiteral("s3cret")), -1);
    unsetenv("MERIDAX_ARCHIVE");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    EXPECT_EQ(StandardArchiveCaption().toStdString(),
              "The default file: " + folder.File("meridax/archive.sqlite"));
    qputenv("XDG_DATA_HOME", dataHome);
}

class JobWindowPostgresTest : public JobWindowTest {
protected:
    void SetUp() override {
        JobWindowTest::SetUp();
        MERIDAX_REQUIRE_POSTGRES(serverUri_);
    }
    std::string serverUri_;
};

TEST_F(JobWindowPostgresTest, TheJobIsMadeAndFilledInAPostgresArchive) {
    TPostgresDatabase database(serverUri_);
    UseArchive(database.Uri());
    MakeJob("Riser");
    SetFixtureBudget();
    AddBothDirections();
    EXPECT_EQ(JobWindow()->lblArchive->text(),
              QStringLiteral("Archive: ") + QString::fromStdString(ShownLocation(database.Uri())));
    EXPECT_EQ(RowCells(*JobWindow()).at("R/1/1310")[2], QStringLiteral("0.45"));
    EXPECT_EQ(OpenArchive(database.Uri())->Downloads("Riser").size(), 2u);
}

// A database is synced with as a file is; the password given for the sync never shows.
TEST_F(JobWindowPostgresTest, SyncWithADatabaseNeverShowsItsPassword) {
    ASSERT_NO_FATAL_FAILURE(MakeRiserWithDownloads());
    TPostgresDatabase database(serverUri_);
    TArchiveChoice choice = ArchiveAt(database.Uri());
    choice.Password = "s3cret-sync";
    jobDialogs_->SyncWith.push_back(choice);
    QSignalSpy progress(&Jobs(), &TJobController::Progress);
    Menu().SyncJobClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Status().startsWith(QStringLiteral("Synced")) ||
                   Status().contains(QStringLiteral("failed"));
        },
        PatientWaitMs))
        << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(
        QStringLiteral(": from it 0 downloads, 0 decisions; to it the job made, 2 downloads, ") +
        QString::number(OpenArchive(dir_->File("jobs.sqlite"))->Events("Riser").size()) +
        QStringLiteral(" decisions")))
        << Status().toStdString();
    for (const QList<QVariant>& told : progress) {
        EXPECT_EQ(told[0].toString().indexOf(QStringLiteral("s3cret")), -1);
    }
    EXPECT_EQ(Status().indexOf(QStringLiteral("s3cret")), -1);
    EXPECT_EQ(OpenArchive(database.Uri())->Downloads("Riser").size(), 2u);
}

TEST_F(JobWindowTest, AServerStoppedInTheMiddleOfAnAddGivesAMessageAndNoHalfDownload) {
    TPrivateServer server;
    if (server.Uri().empty()) {
        GTEST_SKIP() << "no PostgreSQL server of the test's own: " << server.WhyNot();
    }
    UseArchive(server.Uri());
    MakeJob("Riser");
    OpenDump("meter1-a-b.dump");
    Add(Answers(TDirection::AToB, "Ann", "2026-11-02"), "Added download 1");
    OpenDump("meter1-b-a.dump");
    // The rows are written and not yet committed when the server stops.
    SetAddDownloadPause([&server] { server.Halt(); });
    Add(Answers(TDirection::BToA, "Ann", "2026-11-03"), "failed");
    SetAddDownloadPause({});
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Adding to job Riser failed: ")))
        << Status().toStdString();
    ASSERT_TRUE(server.Resume());
    const std::vector<TDownload> downloads = OpenArchive(server.Uri())->Downloads("Riser");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].Direction, TDirection::AToB);
}

}  // namespace
