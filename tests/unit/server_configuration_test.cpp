// Reading the protocol numbers a game server accepts out of its configuration file.
//
// The key names and the syntax come from public servers' own files and readers:
// - the list: Qvinticom/L2J_MOBIUS-2022
//   L2J_Mobius_CT_2.6_HighFive/dist/game/config/Server.ini @e85d2eaaa0eea6118afaa5f43baaced394e99cdc
//   ("AllowedProtocolRevisions = 267;268;271;273", "Delimiter is ;"), and
//   CoreFoundryTech/L2J_Mobius
//   L2J_Mobius_CT_2.6_HighFive/dist/game/config/Server.ini @48a5ea411ff4264d67982b6f722553760f76d578;
// - the range: realratchet/L2JLisvus
//   core/java/config/GameServer.properties @57f1435805b09da56f0804dbdee48afd24dc617b
//   ("MinProtocolRevision = 656", "MaxProtocolRevision = 665", "You must keep
//   MinProtocolRevision <= MaxProtocolRevision"), and joselabs/L2JMobius
//   L2J_Mobius_C6_Interlude/dist/game/config/Server.ini @20ee74fd9448b0c362187c3e735093a8bc3a7853
//   ("MinProtocolRevision = 740", "MaxProtocolRevision = 746");
// - the syntax: those servers read the files with java.util.Properties.load
//   (Qvinticom/L2J_MOBIUS-2022
//   L2J_Mobius_CT_2.6_HighFive/java/org/l2jmobius/commons/util/PropertiesParser.java
//   @52339844a848263e076af31f890062c137be4a58), and split the list on ';', trimming each
//   piece and passing over one that is not a number.
#include "protocol/server_configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace l2bi {
namespace {

struct Read {
  std::vector<std::uint32_t> listed;
  std::optional<std::uint32_t> from, to;
  std::uint32_t line;
  std::string setting;
};

constexpr char kList[] = "AllowedProtocolRevisions";

TEST(ServerConfigurationTest, EachFormatAndSyntaxGivesTheNumbersAndTheirLine) {
  struct Row {
    const char* name;
    std::string bytes;
    Read expected;
  };
  const std::vector<Row> rows{
      {"the Mobius list",
       "# Numbers of protocol revisions that server allows to connect.\n"
       "# Delimiter is ;\n"
       "AllowedProtocolRevisions = 267;268;271;273\n",
       {{267, 268, 271, 273}, {}, {}, 3, "AllowedProtocolRevisions = 267;268;271;273"}},
      {"the Lisvus range",
       "# You must keep MinProtocolRevision <= MaxProtocolRevision.\n"
       "MinProtocolRevision = 656\n"
       "MaxProtocolRevision = 665\n",
       {{}, 656, 665, 2, "MinProtocolRevision = 656, MaxProtocolRevision = 665"}},
      {"a range of one number", "MaxProtocolRevision=746\nMinProtocolRevision=746\n",
       {{}, 746, 746, 2, "MinProtocolRevision = 746, MaxProtocolRevision = 746"}},
      {"'!' comments and blank lines", "! a comment\n\n   \n\t# another\nAllowedProtocolRevisions=746",
       {{746}, {}, {}, 5, "AllowedProtocolRevisions = 746"}},
      {"':' between key and value", "AllowedProtocolRevisions: 148;152",
       {{148, 152}, {}, {}, 1, "AllowedProtocolRevisions = 148;152"}},
      {"a blank between key and value", "AllowedProtocolRevisions 110",
       {{110}, {}, {}, 1, "AllowedProtocolRevisions = 110"}},
      {"blanks and a separator after a blank", " \t\fAllowedProtocolRevisions \t = \f140 \t",
       {{140}, {}, {}, 1, "AllowedProtocolRevisions = 140"}},
      {"a continuation line",
       "# a\nAllowedProtocolRevisions = 267;\\\n        268;\\\n  271\nMaximumOnlineUsers = 1\n",
       {{267, 268, 271}, {}, {}, 2, "AllowedProtocolRevisions = 267;268;271"}},
      {"lines after a continuation keep their numbers",
       "URL = jdbc:a\\\n  b\\\n  c\nAllowedProtocolRevisions = 9\n",
       {{9}, {}, {}, 4, "AllowedProtocolRevisions = 9"}},
      {"a comment ending in a backslash does not go on", "# see \\\nAllowedProtocolRevisions=5\n",
       {{5}, {}, {}, 2, "AllowedProtocolRevisions = 5"}},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF# Server\r\nAllowedProtocolRevisions = 746\r\n",
       {{746}, {}, {}, 2, "AllowedProtocolRevisions = 746"}},
      {"CRLF line ends", "# a\r\n# b\r\nAllowedProtocolRevisions = 148;152\r\n",
       {{148, 152}, {}, {}, 3, "AllowedProtocolRevisions = 148;152"}},
      {"CR line ends", "# a\r# b\rAllowedProtocolRevisions = 148;152\r",
       {{148, 152}, {}, {}, 3, "AllowedProtocolRevisions = 148;152"}},
      {"blanks around ';'", "AllowedProtocolRevisions = 267 ; 268\t;271 ;  273",
       {{267, 268, 271, 273}, {}, {}, 1, "AllowedProtocolRevisions = 267 ; 268\t;271 ;  273"}},
      {"empty pieces are passed over", "AllowedProtocolRevisions = ;267;;268;",
       {{267, 268}, {}, {}, 1, "AllowedProtocolRevisions = ;267;;268;"}},
      {"each number once, least first", "AllowedProtocolRevisions = 152;148;152",
       {{148, 152}, {}, {}, 1, "AllowedProtocolRevisions = 152;148;152"}},
      {"escapes in the key and the value", "Allowed\\u0050rotocol\\Revisions = \\u0031\\u00352",
       {{152}, {}, {}, 1, "AllowedProtocolRevisions = 152"}},
      {"an escaped '=' belongs to another key",
       "AllowedProtocolRevisions\\=1 = 2\nAllowedProtocolRevisions = 3\n",
       {{3}, {}, {}, 2, "AllowedProtocolRevisions = 3"}},
      {"the same key twice with the same value", "MinProtocolRevision=1\nMaxProtocolRevision=2\n"
       "MinProtocolRevision = 1 \n",
       {{}, 1, 2, 1, "MinProtocolRevision = 1, MaxProtocolRevision = 2"}},
      {"the largest number", "AllowedProtocolRevisions = 0;2147483647",
       {{0, 2147483647}, {}, {}, 1, "AllowedProtocolRevisions = 0;2147483647"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerProtocols protocols;
    std::string fault;
    const bool read = ReadServerProtocols(row.bytes, &protocols, &fault);
    ASSERT_TRUE(read) << fault;
    EXPECT_EQ(protocols.listed, row.expected.listed);
    EXPECT_EQ(protocols.from, row.expected.from);
    EXPECT_EQ(protocols.to, row.expected.to);
    EXPECT_EQ(protocols.line, row.expected.line);
    EXPECT_EQ(protocols.setting, row.expected.setting);
  }
}

TEST(ServerConfigurationTest, ABrokenFileSaysWhereAndWhatWasExpected) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string fault;
  };
  const std::vector<Row> rows{
      {"an empty file", "",
       "no AllowedProtocolRevisions, nor MinProtocolRevision and MaxProtocolRevision: not a game "
       "server's configuration of the protocol numbers it accepts"},
      {"the key only in a comment", "# AllowedProtocolRevisions = 152\n!MinProtocolRevision = 1\n",
       "no AllowedProtocolRevisions, nor MinProtocolRevision and MaxProtocolRevision: not a game "
       "server's configuration of the protocol numbers it accepts"},
      {"the key in another case", "allowedprotocolrevisions = 152\n",
       "no AllowedProtocolRevisions, nor MinProtocolRevision and MaxProtocolRevision: not a game "
       "server's configuration of the protocol numbers it accepts"},
      {"a word among the numbers", "\n\nAllowedProtocolRevisions = 267;High Five;273\n",
       "3: AllowedProtocolRevisions holds \"High Five\", not a protocol number; expected numbers "
       "from 0 to 2147483647 separated by ';'"},
      {"commas for semicolons", "AllowedProtocolRevisions = 148,152\n",
       "1: AllowedProtocolRevisions holds \"148,152\", not a protocol number; expected numbers "
       "from 0 to 2147483647 separated by ';'"},
      {"a negative number", "AllowedProtocolRevisions = -1\n",
       "1: AllowedProtocolRevisions holds \"-1\", not a protocol number; expected numbers from 0 "
       "to 2147483647 separated by ';'"},
      {"a number too large", "AllowedProtocolRevisions = 2147483648\n",
       "1: AllowedProtocolRevisions holds \"2147483648\", not a protocol number; expected numbers "
       "from 0 to 2147483647 separated by ';'"},
      {"an empty list", "AllowedProtocolRevisions = \n",
       "1: AllowedProtocolRevisions names no protocol number; expected numbers separated by ';', "
       "as 267;268;271;273"},
      {"only separators", "AllowedProtocolRevisions = ; ;\n",
       "1: AllowedProtocolRevisions names no protocol number; expected numbers separated by ';', "
       "as 267;268;271;273"},
      {"two values of one key", "AllowedProtocolRevisions = 148;152\n#\nAllowedProtocolRevisions = 746\n",
       "3: AllowedProtocolRevisions is given again, as \"746\" where line 1 gives \"148;152\"; "
       "expected it once"},
      {"a list and a range", "AllowedProtocolRevisions = 746\nMinProtocolRevision = 740\n"
       "MaxProtocolRevision = 746\n",
       "2: MinProtocolRevision beside AllowedProtocolRevisions (line 1): a server reads the one "
       "or the other; expected only one of them"},
      {"a range's least end alone", "MinProtocolRevision = 740\n",
       "1: MinProtocolRevision without MaxProtocolRevision; expected both ends of the range"},
      {"a range's most end alone", "#\nMaxProtocolRevision = 746\n",
       "2: MaxProtocolRevision without MinProtocolRevision; expected both ends of the range"},
      {"a range's end that is no number", "MinProtocolRevision = 740\nMaxProtocolRevision = 746;747\n",
       "2: MaxProtocolRevision is \"746;747\", not a protocol number; expected one number from 0 "
       "to 2147483647"},
      {"a range upside down", "MinProtocolRevision = 746\nMaxProtocolRevision = 740\n",
       "1: MinProtocolRevision 746 is above MaxProtocolRevision 740 (line 2); expected the least "
       "number first"},
      {"a continuation that doubles its backslash", "AllowedProtocolRevisions = 5\\\\\n",
       "1: AllowedProtocolRevisions holds \"5\\\", not a protocol number; expected numbers from 0 "
       "to 2147483647 separated by ';'"},
      {"a continuation line starting with '#' is no comment",
       "AllowedProtocolRevisions = 1;\\\n#2\n",
       "1: AllowedProtocolRevisions holds \"#2\", not a protocol number; expected numbers from 0 "
       "to 2147483647 separated by ';'"},
      // Java's UTF-8 reader keeps the mark as a character (U+FEFF), and Properties.load makes
      // it part of the first key's name: embulk/embulk pull request #409 ("BufferedReader
      // returns 0xFE 0xFF when it detects a BOM"), Retera/WarsmashModEngine pull request #66.
      {"a key directly after a byte-order mark", "\xEF\xBB\xBF" "MinProtocolRevision = 740\n"
       "MaxProtocolRevision = 746\n",
       "1: MinProtocolRevision directly after a byte-order mark, which the servers read as part "
       "of the key's name, so they do not see it; expected a first line before it (a comment), "
       "or the file saved without the mark"},
      {"a broken \\u escape", "# a\nURL = x\\u12g4\n",
       "2: a \\u escape without four hex digits; expected \\uXXXX"},
      {"a \\u escape cut short by the end", "URL = x\\u12",
       "1: a \\u escape without four hex digits; expected \\uXXXX"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerProtocols protocols;
    protocols.listed = {0xCCCCCCCC};
    protocols.line = 0xCCCCCCCC;
    protocols.setting = "sentinel";
    std::string fault;
    EXPECT_FALSE(ReadServerProtocols(row.bytes, &protocols, &fault));
    EXPECT_EQ(fault, row.fault);
    // Left untouched on failure.
    EXPECT_EQ(protocols.listed, std::vector<std::uint32_t>{0xCCCCCCCC});
    EXPECT_EQ(protocols.line, 0xCCCCCCCCu);
    EXPECT_EQ(protocols.setting, "sentinel");
    EXPECT_FALSE(protocols.from.has_value());
  }
}

TEST(ServerConfigurationTest, EveryKeyAsPropertiesLoadReadsIt) {
  // Checked against what java.util.Properties.load gives for the same lines.
  const std::string bytes =
      "a=b\n"
      "c : d e \n"
      "f\n"
      "g h=i\n"
      "j\\ k = l\\tm\\\\\n"
      "n = \\\n"
      "\n"
      "o=p\\\n"
      "   q\\\n";
  std::vector<PropertyEntry> entries;
  std::string fault;
  ASSERT_TRUE(ReadProperties(bytes, &entries, &fault)) << fault;
  const std::vector<std::vector<std::string>> expected{
      {"a", "b", "1"},   {"c", "d e ", "2"},     {"f", "", "3"},  {"g", "h=i", "4"},
      {"j k", "l\tm\\", "5"}, {"n", "", "6"}, {"o", "pq", "8"},
  };
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].key, expected[i][0]);
    EXPECT_EQ(entries[i].value, expected[i][1]);
    EXPECT_EQ(std::to_string(entries[i].line), expected[i][2]);
  }
}

// A file at the size the scanner reads at most, listing hundreds of thousands of numbers, is
// read in one pass and each number looked up without a walk through them all.
TEST(ServerConfigurationTest, AListOfVeryManyNumbersIsReadWhole) {
  std::string bytes = "AllowedProtocolRevisions = ";
  std::uint32_t count = 0;
  for (std::uint32_t n = 1000000; bytes.size() < 4u * 1024u * 1024u - 16; n += 7, ++count) {
    bytes += std::to_string(n) + ";";
  }
  ServerProtocols protocols;
  std::string fault;
  ASSERT_TRUE(ReadServerProtocols(bytes, &protocols, &fault)) << fault;
  EXPECT_EQ(protocols.listed.size(), count);
  EXPECT_TRUE(AcceptsProtocol(protocols, 1000000 + 7 * (count - 1)));
  EXPECT_FALSE(AcceptsProtocol(protocols, 1000001));
}

TEST(ServerConfigurationTest, AcceptsWhatTheListOrTheRangeHolds) {
  ServerProtocols list;
  list.listed = {148, 152};
  EXPECT_TRUE(AcceptsProtocol(list, 148));
  EXPECT_TRUE(AcceptsProtocol(list, 152));
  EXPECT_FALSE(AcceptsProtocol(list, 150));
  ServerProtocols range;
  range.from = 740;
  range.to = 746;
  for (const std::uint32_t number : {739u, 740u, 743u, 746u, 747u}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(AcceptsProtocol(range, number), number >= 740 && number <= 746);
  }
}

}  // namespace
}  // namespace l2bi
