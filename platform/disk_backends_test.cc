// The DOS names, folders, searches and renames of both disks (disk_backends_test.h).
#include "platform/disk_backends_test.h"

namespace mailpal::disk_backends {
namespace {

INSTANTIATE_TEST_SUITE_P(Backends, DiskTest, ::testing::Values("Real", "Fake"),
                         [](const auto& p) { return std::string(p.param); });

TEST_P(DiskTest, DosPathsFindHostEntriesWithoutRegardToCase) {
  host().add_file("fido/netmail/1.msg", "one");
  host().add_file("Mixed/Case.Txt", "mixed");
  const std::string nul_path("C:\\FIDO\\NETMAIL\\1.MSG\0junk", 26);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL\\1.MSG", "one"},
      {"c:/fido/netmail/1.msg", "one"},
      {"C:\\\\FIDO//\\NETMAIL\\/\\1.MSG", "one"},  // runs of separators count as one
      {"C:FIDO\\NETMAIL\\1.MSG", "one"},           // no separator after the drive
      {"C:\\FIDO\\.\\NETMAIL\\..\\NETMAIL\\1.Msg", "one"},
      {"C:\\MIXED\\CASE.TXT", "mixed"},
      {"C:\\mixed\\case.txt", "mixed"},
      {nul_path, "one"},  // a DOS string ends at its NUL
      {"C:\\FIDO\\NETMAIL\\2.MSG", "<ENOENT>"},
      {"C:\\FIDO\\NOPE\\1.MSG", "<ENOENT>"},
      {"C:\\FIDO\\NETMAIL\\1.MSG\\X", "<ENOTDIR>"},
      {"C:\\FIDO\\NETMAIL", "<EISDIR>"},
      {"", "<ENOENT>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.path), c.want) << c.path;
}

TEST_P(DiskTest, UnmappedDriveAndRootPathsStartAtTheHostRoot) {
  host().add_file("fido/netmail/1.msg", "one");
  if (windows()) {
    // A drive letter is the system's drive: "X:\..." and "\..." on the drive of the
    // current folder name the test's folder by its own path.
    HostDisk unmapped{Environment()};
    std::string upper = host().host_folder();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
    auto f = unmapped.open(upper + "\\FIDO\\NETMAIL\\1.MSG", OpenMode::kRead);
    ASSERT_TRUE(f.ok());
    char buf[4];
    EXPECT_EQ(*(*f)->read(buf, sizeof buf), 3u);
    host().in_drive_folder([&] {
      EXPECT_TRUE(unmapped.exists(upper.substr(2) + "/fido/netmail/1.msg"));
    });
    EXPECT_FALSE(unmapped.exists("C:" + upper.substr(2) + "\\FIDO\\NETMAIL\\2.MSG"));
    return;
  }
  std::string upper = host().host_folder();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
  std::string dos = upper;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(read(upper + "/FIDO/NETMAIL/1.MSG"), "one");
  EXPECT_EQ(read("D:" + dos + "\\FIDO\\NETMAIL\\1.MSG"), "one");  // drive dropped
  EXPECT_EQ(read("d:" + upper + "/fido/netmail/1.msg"), "one");
}

TEST_P(DiskTest, RelativePathsStartAtTheCurrentFolder) {
  host().add_file("fido/netmail/1.msg", "one");
  host().in_drive_folder([&] {
    EXPECT_EQ(read("FIDO\\NETMAIL\\1.MSG"), "one");
    EXPECT_EQ(read(".\\fido\\netmail\\1.MSG"), "one");
    EXPECT_EQ(find("FIDO\\NETMAIL\\*.MSG"), Names{"1.msg"});
    ASSERT_TRUE(write("NEW.TXT", OpenMode::kCreateTruncate, "n").ok());
  });
  EXPECT_EQ(host().contents("new.txt"), "n");
}

// The host's name for a DOS path, as messages show it: the entries that exist as spelled on
// the host, what is missing as a new entry would be named, from the current folder for a
// relative path.
TEST_P(DiskTest, HostNamesSpellWhatExistsAndLowerCaseTheRest) {
  host().add_file("Fido/NetMail/1.MSG", "one");
  const std::string c = host().host_folder();
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL\\1.MSG", c + "/Fido/NetMail/1.MSG"},
      {"C:\\FIDO\\NETMAIL\\MAILPAL.TIM", c + "/Fido/NetMail/mailpal.tim"},
      {"C:\\FIDO\\MISSING\\MAILPAL.TIM", c + "/Fido/missing/mailpal.tim"},
      {"c:/fido/netmail", c + "/Fido/NetMail"},
  };
  if (windows()) {
    // The system matches the spelling itself: the path as given, from the drive's folder.
    EXPECT_EQ(disk().host_name("C:\\FIDO\\NETMAIL\\1.MSG"), c + "\\FIDO\\NETMAIL\\1.MSG");
    EXPECT_EQ(disk().host_name("c:/fido/missing/mailpal.tim"), c + "\\fido\\missing\\mailpal.tim");
    host().in_drive_folder([&] {
      EXPECT_EQ(disk().host_name("FIDO\\NEW.CFG"), c + "\\FIDO\\NEW.CFG");
    });
    return;
  }
  for (const auto& k : cases) EXPECT_EQ(disk().host_name(k.path), k.want) << k.path;
  host().in_drive_folder([&] {
    EXPECT_EQ(disk().host_name("FIDO\\NEW.CFG"), c + "/Fido/new.cfg");
  });
}

// Whether the program may add entries to a folder: not for a read-only folder, a file or a
// folder that is not there.
TEST_P(DiskTest, CanWriteInOnlyAWritableFolder) {
  host().add_file("nm/1.msg", "one");
  host().add_folder("ro");
  host().set_read_only("ro");
  EXPECT_TRUE(disk().can_write_in("C:\\NM"));
  EXPECT_EQ(disk().can_write_in("C:\\RO"), windows());  // Windows ignores a folder's attribute
  EXPECT_FALSE(disk().can_write_in("C:\\NOPE"));
  EXPECT_FALSE(disk().can_write_in("C:\\NM\\1.MSG"));
}

TEST_P(DiskTest, ExactSpellingComesFirst) {
  if (windows()) GTEST_SKIP() << "a Windows folder holds one spelling of a name";
  host().add_folder("Netmail");
  host().add_folder("NETMAIL");
  host().add_file("Netmail/a", "from Netmail");
  host().add_file("NETMAIL/a", "from NETMAIL");
  host().add_file("NETMAIL/b.msg", "lower b");
  host().add_file("NETMAIL/B.MSG", "upper B");
  EXPECT_EQ(read("C:\\Netmail\\a"), "from Netmail");
  EXPECT_EQ(read("C:\\NETMAIL\\a"), "from NETMAIL");
  EXPECT_EQ(read("C:\\NETMAIL\\b.msg"), "lower b");
  EXPECT_EQ(read("C:\\NETMAIL\\B.MSG"), "upper B");
  // No exact match: the lower-case spelling, then the upper-case one.
  EXPECT_EQ(read("C:\\NETMAIL\\b.Msg"), "lower b");
  EXPECT_EQ(read("C:\\netMAIL\\a"), "from NETMAIL");
}

// The time, the access tests and the open file's time name the same entry as a read does.
TEST_P(DiskTest, FileTimesAndAccessTestsTakeTheSameSpellingAsReads) {
  if (windows()) GTEST_SKIP() << "a Windows folder holds one spelling of a name";
  host().add_folder("Netmail");
  host().add_folder("NETMAIL");
  host().add_file("Netmail/a", "from Netmail");
  host().add_file("NETMAIL/a", "from NETMAIL");
  host().add_file("NETMAIL/b.msg", "lower b");
  host().add_file("NETMAIL/B.MSG", "upper B");
  host().set_read_only("NETMAIL/B.MSG");
  const FileTime netmail_a{1700000001, 1}, upper_a{1700000002, 2}, lower_b{1700000003, 3};
  ASSERT_TRUE(disk().set_mtime("C:\\Netmail\\a", netmail_a).ok());
  ASSERT_TRUE(disk().set_mtime("C:\\NETMAIL\\a", upper_a).ok());
  ASSERT_TRUE(disk().set_mtime("C:\\NETMAIL\\b.msg", lower_b).ok());
  struct Case {
    std::string path;
    std::optional<FileTime> time;  // nullopt: not found
    bool writable;
  };
  const Case cases[] = {
      {"C:\\Netmail\\a", netmail_a, true},
      {"C:\\NETMAIL\\a", upper_a, true},
      {"C:\\netMAIL\\a", upper_a, true},  // no exact folder: lower case, then upper case
      {"C:\\netmail\\A", upper_a, true},
      {"C:\\NETMAIL\\b.msg", lower_b, true},
      {"C:\\NETMAIL\\b.Msg", lower_b, true},
      {"C:\\NETMAIL\\B.MSG", std::nullopt, false},  // exists, read-only; time not fixed
      {"C:\\Netmail\\b.msg", std::nullopt, false},  // Netmail holds no b.msg
  };
  for (const auto& c : cases) {
    auto t = disk().mtime(c.path);
    bool found = c.path != "C:\\Netmail\\b.msg";
    EXPECT_EQ(t.ok(), found) << c.path;
    EXPECT_EQ(disk().exists(c.path), found) << c.path;
    EXPECT_EQ(disk().writable(c.path), c.writable) << c.path;
    if (!c.time) continue;
    EXPECT_EQ(*t, *c.time) << c.path;
    auto f = disk().open(c.path, OpenMode::kRead);
    ASSERT_TRUE(f.ok()) << c.path;
    auto ft = (*f)->mtime();
    ASSERT_TRUE(ft.ok()) << c.path;
    EXPECT_EQ(*ft, *c.time) << c.path;
    // The open file's time is read afresh: a change made while it is open shows.
    const FileTime later{c.time->sec + 100, 7};
    ASSERT_TRUE(disk().set_mtime(c.path, later).ok());
    ft = (*f)->mtime();
    ASSERT_TRUE(ft.ok()) << c.path;
    EXPECT_EQ(*ft, later) << c.path;
    ASSERT_TRUE(disk().set_mtime(c.path, *c.time).ok());
  }
}

TEST_P(DiskTest, NewFilesAreLowerCaseAndRewrittenFilesKeepTheirSpelling) {
  host().add_file("nm/1.msg", "old one");
  host().add_file("nm/NOTES.MSG", "old notes");
  host().add_file("nm/Log.Txt", "line1\n");
  ASSERT_TRUE(write("C:\\NM\\42.MSG", OpenMode::kCreateExclusive, "copy").ok());
  ASSERT_TRUE(write("C:\\NM\\1.MSG", OpenMode::kCreateTruncate, "new one").ok());
  ASSERT_TRUE(write("C:\\NM\\notes.msg", OpenMode::kCreateTruncate, "new notes").ok());
  ASSERT_TRUE(write("C:\\NM\\LOG.TXT", OpenMode::kAppend, "line2\n").ok());
  ASSERT_TRUE(write("C:\\NM\\MAILPAL.TIM", OpenMode::kCreateTruncate, "").ok());
  ASSERT_TRUE(write("C:\\NM\\NEW.LOG", OpenMode::kAppend, "a").ok());
  Names want{"1.msg", new_name("42.MSG", "42.msg"), "Log.Txt", "NOTES.MSG",
             new_name("MAILPAL.TIM", "mailpal.tim"), new_name("NEW.LOG", "new.log")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(host().names("nm"), want);
  EXPECT_EQ(host().contents(new_name("nm/42.MSG", "nm/42.msg")), "copy");
  EXPECT_EQ(host().contents("nm/1.msg"), "new one");
  EXPECT_EQ(host().contents("nm/NOTES.MSG"), "new notes");
  EXPECT_EQ(host().contents("nm/Log.Txt"), "line1\nline2\n");
  EXPECT_EQ(host().contents(new_name("nm/MAILPAL.TIM", "nm/mailpal.tim")), "");
}

TEST_P(DiskTest, SearchFindsOrdinaryFilesMatchingTheWildcard) {
  for (const char* n : {"12.msg", "NOTES.MSG", "3.MsG", "12.msgx", "FDSCAN", "fdscan.1",
                        "FDSCAN.123", "FDSCAN.1234", "FDSCANX.1", ".hidden.msg", ".FDSCAN.1"}) {
    host().add_file(std::string("nm/") + n, "x");
  }
  host().add_folder("nm/folder.msg");
  host().add_folder("nm/FDSCAN.DIR");
  EXPECT_EQ(find("C:\\NM\\*.MSG"), (Names{"12.msg", "3.MsG", "NOTES.MSG"}));
  EXPECT_EQ(find("c:/nm/fdscan.???"), (Names{"FDSCAN", "FDSCAN.123", "fdscan.1"}));
  EXPECT_EQ(find("C:\\NM\\12.MSG"), Names{"12.msg"});
  EXPECT_EQ(find("C:\\NM\\*.NONE"), Names{});
  EXPECT_EQ(find("C:\\NOPE\\*.MSG"), Names{"<ENOENT>"});
  EXPECT_EQ(find("C:\\NM\\12.msg\\*.MSG"), Names{"<ENOTDIR>"});
  host().in_drive_folder([&] { EXPECT_EQ(find("*.*"), Names{}); });  // only the folder nm
  EXPECT_EQ(find("C:*.*"), Names{});
}

// The program's hidden working files are listed by a call of their own: the hidden regular
// files only, whatever the case of their names, never the messages or a hidden folder.
TEST_P(DiskTest, HiddenFilesAreListedApartFromTheSearch) {
  for (const char* n : {"1.MSG", ".~1-2-0.$$$", ".MAILPAL.JNL", "notes.txt"}) {
    host().add_file(std::string("NM/") + n, "x");
  }
  host().add_folder("NM/.hidden-folder");
  auto names = disk().hidden_files("C:\\nm");
  ASSERT_TRUE(names.ok());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".MAILPAL.JNL", ".~1-2-0.$$$"}));
  EXPECT_EQ(find("C:\\NM\\*.*"), (Names{"1.MSG", "notes.txt"}));
  EXPECT_TRUE(disk().hidden_files("C:\\NO\\SUCH").error().not_found());
}

// A watch names what came and went since it began, whoever did it: this program's own creates,
// renames and removals, and another program's files; nothing from before it began.
TEST_P(DiskTest, AWatchNamesTheFilesThatCameAndWent) {
  if (windows()) {
    // The Windows disk has no watch yet: the copy writer looks at the folder itself.
    EXPECT_EQ(disk().watch("C:\\"), nullptr);
    return;
  }
  host().add_file("NM/1.MSG", "old");
  host().add_file("NM/2.MSG", "old");
  auto watch = disk().watch("C:\\NM");
  ASSERT_NE(watch, nullptr);
  std::vector<FolderWatch::Change> changes;
  ASSERT_TRUE(watch->changes(changes));
  EXPECT_TRUE(changes.empty());

  auto created = disk().open("C:\\NM\\.~TEMP", OpenMode::kCreateExclusive);
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE((*created)->close().ok());
  ASSERT_TRUE(disk().rename_noreplace("C:\\NM\\.~TEMP", "C:\\NM\\3.MSG").ok());
  host().add_file("NM/40.msg", "another program's");
  ASSERT_TRUE(disk().remove("C:\\NM\\2.MSG").ok());
  ASSERT_TRUE(watch->changes(changes));
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& c : changes) seen.emplace_back(c.name, c.added);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{".~temp", true},
                                                             {".~temp", false},
                                                             {"3.msg", true},
                                                             {"40.msg", true},
                                                             {"2.MSG", false}}));
  changes.clear();
  ASSERT_TRUE(watch->changes(changes));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(disk().watch("C:\\NO\\SUCH"), nullptr);
}

TEST_P(DiskTest, RenameNoReplaceNeverReplaces) {
  host().add_file("nm/42.msg", "first");
  host().add_file("nm/.tmp", "second");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\42.MSG")), "<EEXIST>");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\42.msg")), "<EEXIST>");
  EXPECT_EQ(host().contents("nm/42.msg"), "first");
  EXPECT_EQ(host().contents("nm/.tmp"), "second");
  ASSERT_TRUE(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\43.MSG").ok());
  EXPECT_EQ(host().names("nm"), (Names{"42.msg", new_name("43.MSG", "43.msg")}));
  EXPECT_EQ(host().contents(new_name("nm/43.MSG", "nm/43.msg")), "second");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\44.MSG")), "<ENOENT>");
}

// The rename for a name known to be new looks only for the spellings as given, lower case and
// upper case; a file of another spelling is left alone and the new name made beside it.
TEST_P(DiskTest, RenameToANewNameLooksForThreeSpellings) {
  struct Case {
    const char* existing;  // host name in the case's folder, or nullptr
    const char* to;        // DOS name in that folder
    bool folder_in_lower_case;  // the folder spelled otherwise than on the host: the walk
    const char* result;
    Names after;  // besides the temporary file when it stays
  };
  // Windows: the system's own rule, under which every spelling of a name is taken.
  const Case kWindowsCases[] = {
      {nullptr, "43.MSG", false, "ok", {"43.MSG"}},
      {"43.msg", "43.MSG", false, "<EEXIST>", {"43.msg"}},
      {"43.MSG", "43.msg", false, "<EEXIST>", {"43.MSG"}},
      {"43.Msg", "43.MSG", false, "<EEXIST>", {"43.Msg"}},
      {nullptr, "44.MSG", true, "ok", {"44.MSG"}},
      {"44.MSG", "44.msg", true, "<EEXIST>", {"44.MSG"}},
  };
  const Case kPosixCases[] = {
      {nullptr, "43.MSG", false, "ok", {"43.msg"}},
      {"43.msg", "43.MSG", false, "<EEXIST>", {"43.msg"}},
      {"43.MSG", "43.MSG", false, "<EEXIST>", {"43.MSG"}},
      {"43.MSG", "43.msg", false, "<EEXIST>", {"43.MSG"}},
      {"43.Msg", "43.Msg", false, "<EEXIST>", {"43.Msg"}},  // the spelling given
      {"43.Msg", "43.MSG", false, "ok", {"43.Msg", "43.msg"}},
      {nullptr, "44.MSG", true, "ok", {"44.msg"}},
      {"44.MSG", "44.MSG", true, "<EEXIST>", {"44.MSG"}},
  };
  int i = 0;
  auto cases = windows() ? std::vector<Case>(std::begin(kWindowsCases), std::end(kWindowsCases))
                         : std::vector<Case>(std::begin(kPosixCases), std::end(kPosixCases));
  for (const auto& c : cases) {
    std::string folder = "F" + std::to_string(i++);
    host().add_folder(folder);
    if (c.existing) host().add_file(folder + "/" + c.existing, "first");
    host().add_file(folder + "/.tmp", "copy");
    std::string dos_folder = "C:\\" + (c.folder_in_lower_case ? "f" + folder.substr(1) : folder);
    std::string got =
        err(disk().rename_noreplace_new_name(dos_folder + "\\.TMP", dos_folder + "\\" + c.to));
    EXPECT_EQ(got, c.result) << folder << " " << c.to;
    Names after = c.after;
    if (got != "ok") after.push_back(".tmp");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(host().names(folder), after) << folder << " " << c.to;
    if (c.existing) {
      EXPECT_EQ(host().contents(folder + "/" + c.existing), "first");
    }
  }
  host().add_file("RO/.tmp", "copy");
  host().set_read_only("RO");
  EXPECT_EQ(err(disk().rename_noreplace_new_name("C:\\RO\\.TMP", "C:\\RO\\1.MSG")),
            windows() ? "ok" : "<EACCES>");
  EXPECT_EQ(err(disk().rename_noreplace_new_name("C:\\RO\\.GONE", "C:\\RO\\1.MSG")),
            "<ENOENT>");

  // The copy's temporary name has no letters: it names one entry whatever the case, found as
  // spelled or through a folder spelled otherwise, and the same answers hold.
  host().add_file("NUM/.~1-2-0.$$$", "copy");
  host().add_file("NUM/.~1-2-1.$$$", "copy");
  host().add_file("NUM/7.MSG", "first");
  host().add_file("RO/.~1-2-0.$$$", "copy");
  struct Letterless {
    const char* from;
    const char* to;
    const char* result;
  } const kLetterless[] = {
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\7.MSG", "<EEXIST>"},
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\8.MSG", "ok"},
      {"c:\\num\\.~1-2-1.$$$", "c:\\num\\9.MSG", "ok"},
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\10.MSG", "<ENOENT>"},
      {"C:\\RO\\.~1-2-0.$$$", "C:\\RO\\2.MSG", windows() ? "ok" : "<EACCES>"},
  };
  for (const auto& c : kLetterless) {
    EXPECT_EQ(err(disk().rename_noreplace_new_name(c.from, c.to)), c.result) << c.from << c.to;
  }
  EXPECT_EQ(host().names("NUM"), (Names{"7.MSG", new_name("8.MSG", "8.msg"),
                                        new_name("9.MSG", "9.msg")}));
  EXPECT_EQ(host().contents("NUM/7.MSG"), "first");
}

// Names without letters (the copy's temporary name) have one spelling only: the exclusive
// create gives the same answers as for any other name.
TEST_P(DiskTest, ExclusiveCreateOfANameWithoutLetters) {
  host().add_file("NM/.~1-2-0.$$$", "first");
  host().add_file("RO/x", "x");
  host().set_read_only("RO");
  struct Case {
    const char* path;
    const char* result;
  } const kCases[] = {
      {"C:\\NM\\.~1-2-0.$$$", "<EEXIST>"},
      {"C:\\NM\\.~1-2-1.$$$", "ok"},
      {"c:\\nm\\.~1-2-2.$$$", "ok"},  // the folder spelled otherwise: the walk finds it
      {"C:\\RO\\.~1-2-0.$$$", windows() ? "ok" : "<EACCES>"},
      {"C:\\NONE\\.~1-2-0.$$$", "<ENOENT>"},
      {"C:\\NM\\X\\.~1-2-0.$$$", "<ENOENT>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(err(write(c.path, OpenMode::kCreateExclusive, "new")), c.result) << c.path;
  }
  EXPECT_EQ(host().contents("NM/.~1-2-0.$$$"), "first");
  EXPECT_EQ(host().contents("NM/.~1-2-1.$$$"), "new");
  EXPECT_EQ(host().names("NM"), (Names{".~1-2-0.$$$", ".~1-2-1.$$$", ".~1-2-2.$$$"}));
  EXPECT_EQ(host().names("RO"), windows() ? (Names{".~1-2-0.$$$", "x"}) : Names{"x"});
}

TEST_P(DiskTest, ExclusiveCreateRefusesAnyCase) {
  host().add_file("nm/42.msg", "first");
  EXPECT_EQ(err(write("C:\\NM\\42.MSG", OpenMode::kCreateExclusive, "second")), "<EEXIST>");
  EXPECT_EQ(host().contents("nm/42.msg"), "first");
  EXPECT_EQ(host().names("nm"), Names{"42.msg"});
}

TEST_P(DiskTest, RenameReplaceKeepsTheExistingSpelling) {
  host().add_file("MAILPAL.CFG", "old");
  host().add_file("cfg.tmp", "new");
  ASSERT_TRUE(disk().rename_replace("C:\\CFG.TMP", "C:\\mailpal.cfg").ok());
  EXPECT_EQ(host().names(""), Names{"MAILPAL.CFG"});
  EXPECT_EQ(host().contents("MAILPAL.CFG"), "new");
}

TEST_P(DiskTest, RemoveDeletesOneFile) {
  host().add_file("sem/FDNOSCAN.NOW", "");
  host().add_file("sem/mailpal.bsy", "");
  ASSERT_TRUE(disk().remove("C:\\SEM\\fdnoscan.now").ok());
  ASSERT_TRUE(disk().remove("C:\\SEM\\MAILPAL.BSY").ok());
  EXPECT_EQ(host().names("sem"), Names{});
  EXPECT_EQ(err(disk().remove("C:\\SEM\\MAILPAL.BSY")), "<ENOENT>");
  EXPECT_FALSE(disk().remove("C:\\SEM").ok());
}

}  // namespace
}  // namespace mailpal::disk_backends
