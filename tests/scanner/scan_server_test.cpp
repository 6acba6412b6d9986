// The real l2buildinfo-scan asked the server's question: a game server's configuration
// (--server) held against each client, a protocol number asked about without any client
// (--protocol), and the releases an edited protocol text's link date does fit.
//
// The configuration files below follow public servers' own: AllowedProtocolRevisions in
// Qvinticom/L2J_MOBIUS-2022 L2J_Mobius_CT_2.6_HighFive/dist/game/config/Server.ini
// @e85d2eaaa0eea6118afaa5f43baaced394e99cdc, and MinProtocolRevision/MaxProtocolRevision in
// realratchet/L2JLisvus core/java/config/GameServer.properties
// @57f1435805b09da56f0804dbdee48afd24dc617b.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scanner/scan_run.h"
#include "support/pe_builder.h"

namespace l2bi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kDot[] = " \xC2\xB7 ";
constexpr std::uint32_t kJune2020 = 1592222400;  // 2020-06-15T12:00:00Z
// Later than any release the built-in catalogue knows of today.
constexpr std::uint32_t kJune2035 = 2065521600;  // 2035-06-15T12:00:00Z

// Numbers far above any real one, so that the built-in catalogue holds none of them.
constexpr char kMine[] =
    "[[release]]\n"
    "line = \"Mine\"\n"
    "name = \"Old\"\n"
    "protocols = [2000000001]\n"
    "built = [\"2000-01-01\", \"2000-12-31\"]\n"
    "confidence = \"high\"\n"
    "sources = [\"My notes (2024-05-01)\", \"A forum (2024-06-01)\"]\n"
    "\n"
    "[[release]]\n"
    "line = \"Mine\"\n"
    "name = \"New\"\n"
    "protocols = [2000000002, 2000000003]\n"
    "regions = [\"EU\"]\n"
    "built = [\"2020-01-01\", \"2035-12-31\"]\n"
    "confidence = \"medium\"\n"
    "sources = [\"My notes (2024-05-01)\", \"A forum (2024-06-01)\"]\n"
    "\n"
    "[[release]]\n"
    "line = \"Other\"\n"
    "name = \"Twin\"\n"
    "protocols = [2000000002]\n"
    "confidence = \"low\"\n"
    "sources = [\"A forum (2024-06-01)\"]\n";

// A server in the Mobius manner that accepts the new release's numbers, over CRLF lines and
// a continuation, and one in the Lisvus manner whose range holds the old release's number.
constexpr char kListServer[] =
    "\xEF\xBB\xBF# Numbers of protocol revisions that server allows to connect.\r\n"
    "# Delimiter is ;\r\n"
    "AllowedProtocolRevisions = 2000000002 ;\\\r\n"
    "    2000000003\r\n"
    "ServerListType = Free\r\n";
constexpr char kRangeServer[] =
    "# Minimum and maximum protocol revision that server allow to connect.\n"
    "MinProtocolRevision = 2000000000\n"
    "MaxProtocolRevision = 2000000001\n";

class ScanServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/l2bi-server-test-XXXXXX";
    root_ = new fs::path(mkdtemp(pattern));
    const fs::path& r = *root_;
    const Bytes core = SampleCore("D:\\work\\src\\Inc\\UnTemplate.h");
    const auto client = [&](const std::string& folder, const std::string& text,
                            std::uint32_t stamp = kJune2020) {
      WriteAll(r / folder / "Engine.dll", SampleEngine(text, stamp));
      WriteAll(r / folder / "Core.dll", core);
    };
    client("clients/new/system", "Protocol 2000000003");
    // An old number in an engine of 2020: a text edited where the new number stood.
    client("clients/edited/system", "$Revision: 2000000001 $", kJune2035);
    client("label/system", "label");
    WriteAll(r / "mine.toml", std::string(kMine));
    WriteAll(r / "list/Server.ini", std::string(kListServer));
    WriteAll(r / "range/GameServer.properties", std::string(kRangeServer));
    fs::create_directories(r / "out");
    fs::create_directories(r / "config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1), 0);
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
    unsetenv("XDG_CONFIG_HOME");
  }

  static std::string At(const std::string& relative) { return (*root_ / relative).string(); }

  static ScanRun Scan(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--catalogue", At("mine.toml")});
    ScanSetting setting;
    setting.prefix = {"timeout", "60"};
    return RunScan(arguments, At("out/stdout"), At("out/stderr"), setting);
  }

  // The lines of the block for people that carry `label`.
  static std::vector<std::string> Labelled(const std::string& out, const std::string& label) {
    std::vector<std::string> lines;
    std::string padded = "  " + label;
    padded.append(17 - padded.size(), ' ');
    for (const std::string& line : Lines(out)) {
      if (line.rfind(padded, 0) == 0) lines.push_back(line.substr(padded.size()));
    }
    return lines;
  }

  static fs::path* root_;
};

fs::path* ScanServerTest::root_ = nullptr;

TEST_F(ScanServerTest, EachServerAcceptsOrRefusesEachClient) {
  const std::string list = At("list/Server.ini");
  const std::string range = At("range/GameServer.properties");
  const ScanRun accepted = Scan({"--server", list, At("clients/new")});
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_EQ(Labelled(accepted.out, "server"),
            std::vector<std::string>{"accepts protocol 2000000003 (" + list +
                                     ":3 AllowedProtocolRevisions = 2000000002 ;2000000003)"});

  // Refused by the first server, accepted by the second: a problem of the client.
  const ScanRun refused = Scan({"--server", list, "--server", range, At("clients/edited")});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_EQ(Labelled(refused.out, "server"),
            (std::vector<std::string>{
                "refuses protocol 2000000001: it accepts 2000000002, 2000000003, the numbers of "
                "Mine" + std::string(kDot) + "New (EU, protocols 2000000002, 2000000003) and "
                "Other" + kDot + "Twin (protocol 2000000002) (" + list + ":3)",
                "accepts protocol 2000000001 (" + range +
                    ":2 MinProtocolRevision = 2000000000, MaxProtocolRevision = 2000000001)"}));
  EXPECT_EQ(Labelled(refused.out, "problem"),
            std::vector<std::string>{"the server's configuration " + list +
                                     " refuses protocol 2000000001"});

  // For scripts: one object per server, in the order given; null without --server.
  const ScanRun json =
      Scan({"--json", "--server", list, "--server", range, At("clients/edited"), At("clients/new")});
  EXPECT_EQ(json.exitCode, 1);
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  const Json edited = Json::parse(lines[0]);
  const Json& servers = edited.at("server");
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0], Json::parse(R"({"file":")" + list + R"(","line":3,"at":")" + list +
                                    R"(:3","accepts":false,"accepted":[2000000002,2000000003],)"
                                    R"("range":null,"releases":[)"
                                    R"({"line":"Mine","name":"New","protocols":[2000000002,2000000003]},)"
                                    R"({"line":"Other","name":"Twin","protocols":[2000000002]}]})"));
  EXPECT_EQ(servers[1].at("accepts"), true);
  EXPECT_EQ(servers[1].at("accepted"), nullptr);
  EXPECT_EQ(servers[1].at("range"), Json::parse("[2000000000,2000000001]"));
  EXPECT_EQ(servers[1].at("at"), range + ":2");
  EXPECT_EQ(servers[1].at("releases").at(0).at("name"), "Old");
  EXPECT_EQ(edited.at("problems"),
            Json::array({"the server's configuration " + list + " refuses protocol 2000000001"}));
  EXPECT_EQ(Json::parse(lines[1]).at("server").at(1).at("accepts"), false);
  const ScanRun without = Scan({"--json", At("clients/new")});
  EXPECT_EQ(Json::parse(without.out).at("server"), nullptr);

  // A client without a number is not judged; its own problem is the reason for exit 1.
  const ScanRun label = Scan({"--server", list, At("label")});
  EXPECT_EQ(label.exitCode, 1);
  ASSERT_EQ(Labelled(label.out, "server").size(), 1u) << label.out;
  EXPECT_EQ(Labelled(label.out, "server")[0].rfind("cannot tell: the files give no protocol number", 0),
            0u);
}

TEST_F(ScanServerTest, AConfigurationThatCannotBeUsedStopsTheRunBeforeAnyScan) {
  WriteAll(At("bad/none.ini"), std::string("# nothing of protocols\nGameserverPort = 7777\n"));
  WriteAll(At("bad/word.ini"), std::string("#\n#\nAllowedProtocolRevisions = 267;HighFive\n"));
  WriteAll(At("bad/twice.ini"), std::string("MinProtocolRevision = 1\nMaxProtocolRevision = 2\n"
                                             "MaxProtocolRevision = 3\n"));
  fs::create_directories(At("bad/folder.ini"));
  ASSERT_EQ(mkfifo(At("bad/pipe.ini").c_str(), 0644), 0);
  struct Row {
    const char* name;
    std::string file;
    std::string error;
  };
  const std::vector<Row> rows{
      {"no key of its protocols", At("bad/none.ini"),
       At("bad/none.ini") + ": no AllowedProtocolRevisions, nor MinProtocolRevision and "
                            "MaxProtocolRevision: not a game server's configuration of the "
                            "protocol numbers it accepts"},
      {"a value that is no number list", At("bad/word.ini"),
       At("bad/word.ini") + ":3: AllowedProtocolRevisions holds \"HighFive\", not a protocol "
                            "number; expected numbers from 0 to 2147483647 separated by ';'"},
      {"two conflicting keys", At("bad/twice.ini"),
       At("bad/twice.ini") + ":3: MaxProtocolRevision is given again, as \"3\" where line 2 "
                             "gives \"2\"; expected it once"},
      {"a file that is not there", At("bad/absent.ini"),
       At("bad/absent.ini") + ": cannot be read: no such file"},
      {"a folder", At("bad/folder.ini"), At("bad/folder.ini") + ": is a folder"},
      // Read at once to its end, never a wait for a writer.
      {"a pipe without a writer", At("bad/pipe.ini"),
       At("bad/pipe.ini") + ": no AllowedProtocolRevisions"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The good file first: each is read before any client is.
    const ScanRun run =
        Scan({"--server", At("list/Server.ini"), "--server", row.file, At("clients/new")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ExpectErrorLines(run.err, {row.error});
  }
}

TEST_F(ScanServerTest, AProtocolNumberAskedAboutWithoutAClient) {
  // Known to one release, shared by two, and unknown.
  const ScanRun known = Scan({"--protocol", "2000000001"});
  EXPECT_EQ(known.exitCode, 0) << known.err;
  EXPECT_EQ(known.out,
            "protocol 2000000001: 1 release\n"
            "  release        Mine" + std::string(kDot) + "Old" + kDot + "high\n"
            "  protocol       2000000001\n"
            "  window         2000-01-01 \xE2\x80\xA6 2000-12-31\n"
            "  source         My notes (2024-05-01)\n"
            "  source         A forum (2024-06-01)\n");
  const ScanRun shared = Scan({"--protocol", "2000000002"});
  EXPECT_EQ(shared.exitCode, 0);
  EXPECT_EQ(Labelled(shared.out, "release"),
            (std::vector<std::string>{"Mine" + std::string(kDot) + "New (EU)" + kDot + "medium",
                                      "Other" + std::string(kDot) + "Twin" + kDot + "low"}));
  EXPECT_EQ(Labelled(shared.out, "window"),
            (std::vector<std::string>{"2020-01-01 \xE2\x80\xA6 2035-12-31", "none: no dated sign"}));
  const ScanRun unknown = Scan({"--protocol", "2000000009"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(Lines(unknown.out)[0], "protocol 2000000009 is not in the catalogue");
  ASSERT_EQ(Labelled(unknown.out, "next").size(), 1u);
  EXPECT_NE(Labelled(unknown.out, "next")[0].find("--draft-entry"), std::string::npos);

  // Several at once, for scripts: a line each, in the order asked; one unknown is exit 1.
  const ScanRun json = Scan({"--json", "--protocol", "2000000002, 2000000009", "--protocol", "2000000001"});
  EXPECT_EQ(json.exitCode, 1);
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 3u) << json.out;
  const Json first = Json::parse(lines[0]);
  EXPECT_EQ(first.at("protocol"), 2000000002u);
  EXPECT_EQ(first.at("known"), true);
  ASSERT_EQ(first.at("releases").size(), 2u);
  EXPECT_EQ(first.at("releases")[0].at("window"), Json::parse(R"(["2020-01-01","2035-12-31"])"));
  EXPECT_EQ(first.at("releases")[0].at("sources"),
            Json::parse(R"j(["My notes (2024-05-01)","A forum (2024-06-01)"])j"));
  EXPECT_EQ(first.at("releases")[0].at("origin"), At("mine.toml"));
  EXPECT_EQ(first.at("next"), Json::array());
  EXPECT_EQ(Json::parse(lines[1]).at("known"), false);
  EXPECT_EQ(Json::parse(lines[1]).at("releases"), Json::array());
  EXPECT_EQ(Json::parse(lines[1]).at("next").size(), 1u);
  EXPECT_EQ(Json::parse(lines[2]).at("protocol"), 2000000001u);

  // A real number's releases come from the built-in catalogue, as --list-releases gives them.
  const ScanRun listed = Scan({"--json", "--list-releases"});
  std::size_t holding746 = 0;
  for (const std::string& line : Lines(listed.out)) {
    const Json release = Json::parse(line);
    for (const Json& number : release.at("protocols")) holding746 += number == 746;
  }
  const ScanRun interlude = Scan({"--json", "--protocol", "746"});
  EXPECT_EQ(interlude.exitCode, holding746 > 0 ? 0 : 1);
  EXPECT_EQ(Json::parse(interlude.out).at("releases").size(), holding746);
}

TEST_F(ScanServerTest, AnEditedTextIsHintedWithTheReleasesItsDateFits) {
  // The releases whose windows, closed at both ends, hold the engine's day, read from the
  // catalogue in force as --list-releases gives it (days as "YYYY-MM-DD" compare as text).
  const std::string day = "2035-06-15";
  Json expected = Json::array();
  const ScanRun listed = Scan({"--json", "--list-releases"});
  for (const std::string& line : Lines(listed.out)) {
    const Json release = Json::parse(line);
    const Json& window = release.at("window");
    const bool own = release.at("protocols") == Json::array({2000000001});
    if (!own && window.is_array() && window[0].is_string() && window[1].is_string() &&
        window[0].get<std::string>() <= day && day <= window[1].get<std::string>()) {
      expected.push_back(Json{{"line", release.at("line")}, {"name", release.at("name")},
                              {"protocols", release.at("protocols")}});
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back().at("name"), "New");

  const ScanRun run = Scan({At("clients/edited")});
  // The verdict is what the number and the date make it; the hint says what the date fits.
  EXPECT_EQ(Labelled(run.out, "release"),
            std::vector<std::string>{"protocol 2000000001 belongs to one release, but the build "
                                     "date does not fit it"});
  const std::vector<std::string> hints = Labelled(run.out, "hint");
  ASSERT_EQ(hints.size(), 1u) << run.out;
  if (expected.size() == 1) {
    EXPECT_EQ(hints[0], "built 2035-06-15, inside the window of Mine" + std::string(kDot) +
                            "New (EU, protocols 2000000002, 2000000003): the protocol text may "
                            "have been edited");
  } else {
    EXPECT_EQ(hints[0].rfind("built 2035-06-15, inside the windows of ", 0), 0u) << hints[0];
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const ScanRun json = Scan({"--json", At("clients/edited"), At("clients/new")});
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[0]).at("verdict"), "dateFitsNone");
  EXPECT_EQ(Json::parse(lines[0]).at("dateFits"), expected);
  EXPECT_EQ(Json::parse(lines[1]).at("dateFits"), Json::array());
}

}  // namespace
}  // namespace l2bi
