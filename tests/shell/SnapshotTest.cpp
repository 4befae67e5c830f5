// The service snapshot over a program folder, a settings folder, a work folder and a plate: the
// archive's members against their sources, the settings file without the access code's digest,
// and nothing left in the temporary, program or target folders.
#include "JobLogFixture.h"
#include "ModalAnswer.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "platform/MessageBox.h"
#include "shell/KX_ServiceSnapshotCommand.h"
#include "shellcore/KX_FileCollector.h"
#include "shellcore/KX_ServiceInfo.h"
#include "shellcore/KX_SnapshotPlate.h"
#include "shellcore/KX_Version.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <zip.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using historytest::kPassword;
using kxtest::ReadFile;
using kxtest::WriteFile;

namespace {

const std::string kDigest = "pbkdf2-sha256:20000:00112233445566778899aabbccddeeff:"
                            "0011223344556677889900112233445566778899001122334455667788990011";

// The archive's members by name.
std::map<std::string, std::string> ReadZip(const std::string& path) {
    // Collects the archive's members by name. It opens with ZIP_CHECKCONS, so an archive whose
    // directory is inconsistent fails here. A failed open is recorded as a test failure and
    // returns an empty map, so callers compare against nothing instead of crashing.
    std::map<std::string, std::string> members;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(zip, nullptr) << "code " << code;
    if (!zip)
        return members;
    // Each entry is read by index, from zero up to the entry count of the archive as it was
    // opened.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        // The snapshot must deflate every member; a member stored uncompressed fails here.
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        // The buffer is sized from the uncompressed size in the entry's stat, and the read must
        // return exactly that many bytes, so a truncated member shows.
        std::string bytes(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        // A second member of the same name would replace the first in the map, so the name set
        // checks below could not see duplicates.
        members[st.name] = bytes;
    }
    zip_close(zip);
    return members;
}

// Holds every file and folder below `dir` as a path relative to it, recursively, so a leftover
// inside a subfolder also shows. The set makes comparisons independent of the iteration order.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// Stands in for the open plate. It returns b.tsf before a.tsf, so the gather order test can tell
// the plate's order from a sorted one. WritePlateCopy records where it was asked to write and
// writes fixed bytes.
class FakePlate : public KX_SnapshotPlate {
public:
    std::vector<std::string> GetJobDataFiles() const override { return {"b.tsf", "a.tsf"}; }
    bool WritePlateCopy(const std::string& path) const override {
        written = path;
        WriteFile(path, "plate file bytes");
        return true;
    }
    // This is mutable because WritePlateCopy is const but must record the path for the checks on
    // where the copy went.
    mutable std::string written;
};

// A program folder, a settings folder and a work folder as the program leaves them, a private
// temporary folder and a folder for the archive.
struct Installation {
    // `root` is declared first because the folder paths below are initialised from it in
    // declaration order.
    kxtest::TempDir root;
    fs::path program = root.path() / "prog";
    fs::path windows = root.path() / "win";
    fs::path work = root.path() / "work";
    fs::path temp = root.path() / "tmp";
    fs::path out = root.path() / "out";
    // TMPDIR points at `temp`, so the collector's private folder is made there and the tests can
    // demand that `temp` is empty afterwards.
    kxtest::ScopedEnv tmpdir{"TMPDIR", temp.string()};
    KX_JobLog log;
    FakePlate plate;
    std::string ini;

    // Creates every folder, then writes the program files, the settings file, two job files and a
    // job log. The job log stays open for the object's lifetime, so its journal sits beside it
    // during a snapshot.
    Installation() {
        for (const fs::path& dir : {program, windows, work, temp, out})
            fs::create_directories(dir);
        WriteFile(program / "KXTEMPLATE.INI", "[ProcessColor]\r\nCount=3\r\n");
        // The two material files differ in length and byte, so a member holding the wrong one
        // fails the comparison.
        WriteFile(program / "KXMaterial.dat", std::string(1080, 'C'));
        WriteFile(program / "KXMaterial_YAG.dat", std::string(2160, 'Y'));
        WriteFile(program / "ZIVO.log", "2026-12-14 10:00:00\tLid open (-205)\n");
        // The settings use CRLF and put AccessCode between other keys. Removing it must therefore
        // keep `[Service]`, `Visits=3` and the following section intact. WorkPath ends in a slash
        // as the program writes it.
        ini = "[Status]\r\nRunning=1\r\n[Service]\r\nAccessCode=" + kDigest +
              "\r\nVisits=3\r\n[UserSetup]\r\nWorkPath=" + work.string() + "/\r\n";
        WriteFile(windows / "Korvex5.ini", ini);
        WriteFile(work / "a.tsf", "job a");
        WriteFile(work / "b.tsf", "job b");
        EXPECT_EQ(log.Open((program / "KXLOG.VOL").string(), kPassword), 0);
        // Writes 30 records with the date in field 0 and a name in field 3; the shipped copy must
        // reopen with all 30.
        for (int i = 0; i < 30; ++i) {
            kx_joblog::Record record;
            record[0] = "2026-12-14";
            record[3] = "Job " + std::to_string(i);
            EXPECT_TRUE(KX_JobLog::WriteRecord(log.GetHandle(), record));
        }
    }

    // Every folder string ends in "/", because the collector's expected paths are built by
    // appending bare file names to them.
    KX_SnapshotSources Sources() {
        KX_SnapshotSources s;
        s.programDir = program.string() + "/";
        s.windowsDir = windows.string() + "/";
        s.workPath = work.string() + "/";
        s.materialFile = "KXMaterial_YAG.dat";
        s.plate = &plate;
        s.jobLog = log.GetHandle();
        return s;
    }
};

// Records each progress report in order. The callback captures `this`, so the ProgressLog must
// outlive the run that calls it.
struct ProgressLog {
    std::vector<std::pair<double, std::string>> reports;
    KX_ServiceSnapshot::Progress Callback() {
        return [this](double f, const std::string& t) { reports.emplace_back(f, t); };
    }
};

} // namespace

TEST(ServiceSnapshot, ArchiveHoldsEveryGatheredFileAsItsSourceStands) {
    Installation inst;
    // The snapshot writes the open job log out first, which ends its journal.
    std::set<std::string> programBefore = Listing(inst.program);
    // An erase count of 1 proves the journal existed before the run. Dropping it here and after
    // the run lets the program folder comparison ignore it either way.
    EXPECT_EQ(programBefore.erase("KXLOG.VOL-journal"), 1u);
    // The extra file lies outside every gathered folder, so it can only reach the archive as the
    // extra file.
    WriteFile(inst.root.path() / "notes.txt", "the operator's extra file");
    // A user's file in the target folder must come through the run unchanged and stay the only
    // other entry there.
    WriteFile(inst.out / "tmp.zip", "a file of the user's");
    const std::string target = (inst.out / "ServiceLog.QPX").string();

    KX_FileCollector collector(inst.Sources());
    ProgressLog progress;
    std::string error;
    // Taken just before the run, so the text log's name and date below are derived from the same
    // moment the collector used.
    const std::time_t now = std::time(nullptr);
    // Run returns the target path on success. On failure it returns an empty string and fills
    // `error`, as the failure test shows.
    ASSERT_EQ(collector.Run(target, (inst.root.path() / "notes.txt").string(), progress.Callback(),
                            error),
              target)
        << error;

    const std::map<std::string, std::string> members = ReadZip(target);
    const std::string logName = KX_ServiceInfo::LogFileName(now);
    std::set<std::string> names;
    for (const auto& [name, bytes] : members)
        names.insert(name);
    // That makes eleven members: five program files, the settings file, both job files, the plate
    // copy, the text log and the extra file.
    EXPECT_EQ(names,
              (std::set<std::string>{"KXTEMPLATE.INI", "KXMaterial.dat", "KXMaterial_YAG.dat",
                                     "ZIVO.log", "KXLOG.VOL", "Korvex5.ini", "a.tsf", "b.tsf",
                                     "SERVICEDOC.PLT", logName, "notes.txt"}));
    for (const char* name :
         {"KXTEMPLATE.INI", "KXMaterial.dat", "KXMaterial_YAG.dat", "ZIVO.log", "KXLOG.VOL"})
        EXPECT_EQ(members.at(name), ReadFile(inst.program / name)) << name;
    EXPECT_EQ(members.at("a.tsf"), "job a");
    EXPECT_EQ(members.at("b.tsf"), "job b");
    EXPECT_EQ(members.at("SERVICEDOC.PLT"), "plate file bytes");
    EXPECT_EQ(members.at("notes.txt"), "the operator's extra file");

    // The settings go out whole but for the access code's digest.
    std::string expectedIni = inst.ini;
    // Cuts from "AccessCode=" through its CRLF. The length is the index of the next "\r\n" plus 2
    // minus the start, so the whole line goes and "[Service]\r\n" is followed directly by
    // "Visits=3\r\n".
    expectedIni.erase(expectedIni.find("AccessCode="),
                      expectedIni.find("\r\n", expectedIni.find("AccessCode=")) + 2 -
                          expectedIni.find("AccessCode="));
    EXPECT_EQ(members.at("Korvex5.ini"), expectedIni);
    // The digest's tail after its first 20 characters is searched as well, so a remnant of its hex
    // fields without the key would also fail.
    EXPECT_EQ(members.at("Korvex5.ini").find(kDigest.substr(20)), std::string::npos);
    EXPECT_EQ(ReadFile(inst.windows / "Korvex5.ini"), inst.ini) << "the source stays as it was";

    // The shipped job log opens with the records the frame had written.
    const fs::path shipped = inst.root.path() / "shipped.vol";
    // The shipped bytes are reopened with the same password, which proves the copy is a readable
    // log and not just equal bytes.
    WriteFile(shipped, members.at("KXLOG.VOL"));
    KX_JobLog copy;
    ASSERT_EQ(copy.Open(shipped.string(), kPassword), 0);
    EXPECT_EQ(KX_JobLog::GetRecordCount(copy.GetHandle()), 30u);

    const std::string& text = members.at(logName);
    // `rfind(…, 0) == 0` is a starts-with test. The text log must open with the date line and then
    // the OS block.
    EXPECT_EQ(text.rfind("Service Snap-Shot : \nDate : " + KX_ServiceInfo::DateText(now) +
                             "\n\n OS-Info: \n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n Manager-Version: \nVersion: "), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n Printer-Driver: \n")) << "the driver has no version block";

    // The plate copy was written into the private folder, never beside the program.
    EXPECT_EQ(fs::path(inst.plate.written).filename(), "SERVICEDOC.PLT");
    // The plate copy's folder must differ from the program folder. The empty `temp` check below
    // shows it was also cleaned up.
    EXPECT_NE(fs::path(inst.plate.written).parent_path(), inst.program);
    // Nothing is left behind: not in the temporary, the program or the target's folder.
    EXPECT_TRUE(fs::is_empty(inst.temp));
    // The job log, open all the while, keeps its journal beside it until it closes.
    std::set<std::string> programAfter = Listing(inst.program);
    programAfter.erase("KXLOG.VOL-journal");
    EXPECT_EQ(programAfter, programBefore);
    EXPECT_EQ(Listing(inst.out), (std::set<std::string>{"ServiceLog.QPX", "tmp.zip"}));
    EXPECT_EQ(ReadFile(inst.out / "tmp.zip"), "a file of the user's");
    // umask can only be read by setting it, so it is set to 0 and restored at once. With a mask of
    // 022 the archive must be 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms(0666 & ~mask) & fs::perms::all)
        << "the archive is an ordinary file of the operator's";

    // Every copy reports its share of the list.
    std::vector<double> fractions;
    // Only the "copy " reports are counted. There is one more of them than the gathered list.
    for (const auto& [fraction, what] : progress.reports)
        if (what.rfind("copy ", 0) == 0)
            fractions.push_back(fraction);
    // With nine gathered paths there are ten copy reports, and the i-th must be (i+1)/10, so the
    // last is exactly 1.0.
    ASSERT_EQ(fractions.size(), collector.GetPaths().size() + 1);
    for (size_t i = 0; i < fractions.size(); ++i)
        EXPECT_DOUBLE_EQ(fractions[i], double(i + 1) / double(fractions.size())) << i;
    // The final report is "done" with the target at fraction 1.0, after every copy.
    EXPECT_EQ(progress.reports.back(), std::make_pair(1.0, "done " + target));
}

TEST(ServiceSnapshot, GathersInOrderAndASecondSnapshotCarriesNothingOfTheFirst) {
    Installation inst;
    KX_FileCollector first(inst.Sources());
    std::string error;
    // Gather only builds the path list and the private folder; nothing is archived yet.
    ASSERT_TRUE(first.Gather(error)) << error;
    const std::string p = inst.program.string() + "/";
    // The program files come in a fixed order, then the settings file, then the job files in the
    // plate's order (b before a), then the plate copy in the collector's own folder.
    const std::vector<std::string> expected = {p + "KXTEMPLATE.INI",
                                               p + "KXMaterial.dat",
                                               p + "KXMaterial_YAG.dat",
                                               p + "ZIVO.log",
                                               p + "KXLOG.VOL",
                                               inst.windows.string() + "/Korvex5.ini",
                                               inst.work.string() + "/b.tsf",
                                               inst.work.string() + "/a.tsf",
                                               first.GetFolder() + "SERVICEDOC.PLT"};
    EXPECT_EQ(first.GetPaths(), expected);
    // The private folder is open to its owner only (0700).
    EXPECT_EQ(fs::status(first.GetFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

    const std::string target = (inst.out / "ServiceLog.QPX").string();
    WriteFile(inst.root.path() / "first.txt", "first extra");
    // A separate collector is used so the second run can be checked for anything carried over from
    // this one.
    ASSERT_EQ(KX_FileCollector(inst.Sources())
                  .Run(target, (inst.root.path() / "first.txt").string(), nullptr, error),
              target);
    EXPECT_EQ(ReadZip(target).count("first.txt"), 1u);
    // Without a plate and without an extra file the second archive holds neither.
    KX_SnapshotSources noPlate = inst.Sources();
    // Without a plate there are no job files either, because the job list comes from the plate.
    noPlate.plate = nullptr;
    ASSERT_EQ(KX_FileCollector(noPlate).Run(target, "", nullptr, error), target) << error;
    const auto members = ReadZip(target);
    EXPECT_EQ(members.count("first.txt"), 0u);
    EXPECT_EQ(members.count("SERVICEDOC.PLT"), 0u);
    EXPECT_EQ(members.count("a.tsf"), 0u);
    // Seven members: five program files, the settings file and the text log.
    EXPECT_EQ(members.size(), 7u) << "program files, settings file and text log";
}

TEST(ServiceSnapshot, FailuresSayWhyAndLeaveNothing) {
    struct Case {
        const char* what;
        bool folders;
        std::string targetFolder;
        bool targetTaken; // a folder stands where the archive should go
    };
    const Case cases[] = {
        {"no folder known", false, "out", false},
        {"the target's folder is missing", true, "missing", false},
        {"a folder stands at the target", true, "out", true},
    };
    // Each case gets its own root and TMPDIR, so a leftover from one case cannot pass or fail
    // another.
    for (const Case& c : cases) {
        kxtest::TempDir root;
        kxtest::ScopedEnv tmpdir("TMPDIR", root.str() + "tmp");
        fs::create_directories(root.path() / "tmp");
        fs::create_directories(root.path() / "out");
        fs::create_directories(root.path() / "prog");
        WriteFile(root.path() / "prog" / "ZIVO.log", "log");
        // Default sources give the collector no folder at all. The other cases set the program and
        // settings folders, and the settings folder is never created.
        KX_SnapshotSources s;
        if (c.folders) {
            s.programDir = root.str() + "prog/";
            s.windowsDir = root.str() + "win/";
        }
        const std::string target = root.str() + c.targetFolder + "/ServiceLog.QPX";
        // Creating a folder at the archive's own path makes the final write fail after the
        // gathering has succeeded.
        if (c.targetTaken)
            fs::create_directories(target);
        std::string error;
        // Every failure returns an empty string with a reason. It leaves the temporary folder
        // empty and the target folder as it was: empty, or holding only the folder the case put
        // there.
        EXPECT_EQ(KX_FileCollector(s).Run(target, "", nullptr, error), "") << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(root.path() / "tmp")) << c.what;
        EXPECT_EQ(Listing(root.path() / "out"),
                  c.targetTaken ? std::set<std::string>{"ServiceLog.QPX"} : std::set<std::string>{})
            << c.what;
    }
}

TEST(ServiceSnapshot, CopyOfTheSettingsFileLosesOnlyTheAccessCode) {
    kxtest::TempDir dir;
    struct Case {
        std::string name, source, expected;
    };
    // The cases cover LF endings; a lower-case file name with an upper-case section, a lower-case
    // key and spaces around "=", where an AccessCode in another section stays; a settings file
    // without the key, copied unchanged; and another file name, copied untouched.
    const Case cases[] = {
        {"KORVEX5.INI", "[Service]\nAccessCode=x\nKeep=1\n", "[Service]\nKeep=1\n"},
        {"korvex5.ini", "[SERVICE]\r\naccesscode = y\r\n[Other]\r\nAccessCode=z\r\n",
         "[SERVICE]\r\n[Other]\r\nAccessCode=z\r\n"},
        {"KORVEX5.INI", "[UserSetup]\nWorkPath=/w/\n", "[UserSetup]\nWorkPath=/w/\n"},
        {"other.ini", "[Service]\nAccessCode=x\n", "[Service]\nAccessCode=x\n"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same "copy". The source is removed afterwards, so the later
        // case that reuses the name starts fresh.
        WriteFile(dir.file(c.name), c.source);
        ASSERT_TRUE(KX_ServiceSnapshot::CopyForSnapshot(dir.file(c.name).string(),
                                                        dir.file("copy").string()));
        EXPECT_EQ(ReadFile(dir.file("copy")), c.expected) << c.name << ": " << c.source;
        fs::remove(dir.file(c.name));
    }
    // A missing source returns false and creates no copy.
    EXPECT_FALSE(KX_ServiceSnapshot::CopyForSnapshot(dir.file("missing").string(),
                                                     dir.file("copy2").string()));
    EXPECT_FALSE(fs::exists(dir.file("copy2")));
}

TEST(ServiceSnapshot, TextLogNamesAndDates) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 12;
    // tm_isdst of -1 lets mktime decide daylight saving itself. Noon keeps the date stable when
    // the hour shifts.
    tm.tm_isdst = -1;
    const std::time_t time = std::mktime(&tm);
    // The log's file name is derived from the date alone.
    EXPECT_EQ(KX_ServiceInfo::LogFileName(time), "Inf732026.log");
    const char* before = std::setlocale(LC_TIME, nullptr);
    // The locale name is copied to a string before the next setlocale call, which may overwrite
    // the text the pointer refers to.
    const std::string saved = before ? before : "C";
    // If this locale is not installed, setlocale fails and the check runs under the saved locale.
    std::setlocale(LC_TIME, "de_DE.UTF-8"); // a user's locale changes nothing
    EXPECT_EQ(KX_ServiceInfo::DateText(time), "Saturday, March 07, 2026");
    std::setlocale(LC_TIME, saved.c_str());
}

TEST(ServiceSnapshot, OperatingSystemAndVersionTexts) {
    kxtest::TempDir dir;
    struct Case {
        const char* file;
        const char* expectedStart;
    };
    // PRETTY_NAME is preferred when present, otherwise NAME is used. Double and single quotes are
    // both stripped, and the name is followed by " \n".
    const Case cases[] = {
        {"NAME=\"Plain\"\nPRETTY_NAME=\"Plain Linux 12 (tidy)\"\n", "Plain Linux 12 (tidy) \n"},
        {"NAME='Only Name'\n", "Only Name \n"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("os-release"), c.file);
        const std::string text = KX_ServiceInfo::OsText(dir.file("os-release").string());
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
        EXPECT_NE(text.find(" version : Linux "), std::string::npos) << text;
    }
    // Without an os-release file the text still carries the kernel's line.
    EXPECT_NE(KX_ServiceInfo::OsText(dir.file("missing").string()), "")
        << "the kernel is still known";

    EXPECT_EQ(KX_ServiceInfo::VersionText(KX_ServiceInfo::kDriverModule), "");
    const std::string version = KX_ServiceInfo::VersionText(KX_ServiceInfo::ProgramModule());
    // The version text opens with the program version plus ".0", while FileVersion below carries
    // it without the suffix.
    EXPECT_EQ(version.rfind(std::string("Version: ") + kKorvexVersion + ".0\n", 0), 0u) << version;
    size_t at = 0;
    for (const char* name :
         {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
          "OriginalFilename", "ProductName", "ProductVersion"}) {
        // Searching from just past the previous match forces the keys to appear in this order.
        const size_t found = version.find(std::string("\n") + name + ":\t", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    EXPECT_NE(version.find(std::string("FileVersion:\t") + kKorvexVersion + "\n"),
              std::string::npos);
}

namespace {

using kxtest::ModalAnswers;

// A file dialog of the command, noted by its name (its title key), then answered by `answer`.
ModalAnswers::Step Noted(std::vector<std::string>& asked, ModalAnswers::Step answer) {
    // Wraps the answer so the dialog's object name is recorded before it acts. `asked` is captured
    // by reference and must outlive the steps.
    return kxtest::Take<QFileDialog>(
        [&asked, act = answer.act](QFileDialog& dialog) {
            asked.push_back(dialog.objectName().toStdString());
            act(dialog);
        },
        answer.what);
}

// The archive's name typed in the first dialog, the extra file's in the second; Escape for none.
ModalAnswers::Step File(std::vector<std::string>& asked, const std::optional<std::string>& path) {
    // No path means the dialog is left with Escape, which cancels that dialog.
    return Noted(asked, path ? kxtest::TypeFileName(*path) : kxtest::Escape<QFileDialog>());
}

struct Messages {
    std::vector<std::string> texts;
    // The handler is installed as a member initialiser and keeps the previous one. Every box is
    // recorded and answered OK, and the destructor puts the previous handler back.
    platform::MessageBoxHandler before = platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, unsigned) {
            texts.push_back(text);
            return platform::IDOK;
        });
    ~Messages() { platform::SetMessageBoxHandler(before); }
};

} // namespace

// The cases share one installation and run in order. The replacing case depends on the one before
// it having created the archive.
TEST(ServiceSnapshotCommand, AsksForTheArchiveAndAnExtraFileAndReportsTheOutcome) {
    Installation inst;
    const std::string target = (inst.out / "ServiceLog.QPX").string();
    const std::string extra = (inst.root.path() / "extra.txt").string();
    WriteFile(extra, "extra");
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> files; // typed into the dialogs; none: Escape
        bool replaceAsked; // the archive's name exists: Yes to the dialog's question
        bool foldersKnown;
        std::string result;
        std::vector<std::string> asked;
        std::string message;
    };
    const std::vector<std::string> both = {"S_SAVE_SERVICE_SNAPSHT_TO", "S_ADD_FILES_TO_SNPSHT"};
    const std::vector<Case> cases = {
        {"cancelled at the archive's name",
         {std::nullopt},
         false,
         true,
         "",
         {"S_SAVE_SERVICE_SNAPSHT_TO"},
         ""},
        {"saved with an extra file",
         {target, extra},
         false,
         true,
         target,
         both,
         "File successfully created : \n" + target},
        {"the archive of that name replaced",
         {target, extra},
         true,
         true,
         target,
         both,
         "File successfully created : \n" + target},
        {"nothing to gather",
         {target + "2", std::nullopt},
         false,
         false,
         "",
         both,
         "The service snapshot could not be created.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages messages;
        std::vector<std::string> asked;
        std::vector<ModalAnswers::Step> steps;
        for (const std::optional<std::string>& file : c.files) {
            steps.push_back(File(asked, file));
            // The replace question belongs to the archive's dialog, so the Yes press goes right
            // after the first file step, before the extra file's dialog.
            if (c.replaceAsked && steps.size() == 1)
                steps.push_back(
                    kxtest::PressButton("ServiceLog.QPX already exists", QMessageBox::Yes));
        }
        ModalAnswers answers(std::move(steps));
        KX_SnapshotSources sources = inst.Sources();
        // Empty sources give the collector nothing to gather, so the archive fails after both
        // dialogs.
        if (!c.foldersKnown)
            sources = KX_SnapshotSources{};
        // With no parent widget, Run returns the archive's path on success and an empty string
        // when cancelled or failed.
        EXPECT_EQ(KX_ServiceSnapshotCommand::Run(nullptr, sources), c.result);
        EXPECT_TRUE(answers.Done()) << answers.Answered() << " answers taken";
        EXPECT_EQ(asked, c.asked);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.texts.empty());
        } else {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.texts[0].rfind(c.message, 0), 0u) << messages.texts[0];
        }
    }
    // Only the replacing case wrote `target` last, and it added extra.txt. The failing case aimed
    // at a different name.
    EXPECT_EQ(ReadZip(target).count("extra.txt"), 1u);
    // The failed case left no ServiceLog.QPX2 and no temporary file in the target folder.
    EXPECT_EQ(Listing(inst.out), std::set<std::string>{"ServiceLog.QPX"});
    EXPECT_TRUE(fs::is_empty(inst.temp));
}
