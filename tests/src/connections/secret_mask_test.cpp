#include "src/connections/secret_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(SecretMaskTest, CredentialsTheDriverWouldMisreadAreRefusedWithoutQuotingThem) {
  const std::string readAsWritten[] = {
      "",
      "not a uri",
      "mongodb://h:27017/",
      "mongodb://u@h/",
      "mongodb://u:@h/",
      "mongodb://u:p%40ss%3Aw%2F@h/",
      "mongodb://u:pa?ss@h/",
      "mongodb://u:pa?ss@h",
      "mongodb://u:pa#ss@h/",
      "mongodb://u:pa ss@h/",
      "mongodb://u:p\xC3\xA4ss@h/",
      "mongodb://u:pa,ss@h1,h2/?replicaSet=r",
      "mongodb+srv://u:pw@cluster.example.net/db",
      "mongodb://h/?appname=me@home",
      // An "@" after the hosts belongs to the database name or an option.
      "mongodb://u:p@127.0.0.1/team@2024",
      "mongodb://u:p@h:27017/?authSource=a@b",
      "mongodb://u:p@h/db?appName=x@y&authSource=a@b",
      "mongodb://h:27017/?appName=x@y",
      "mongodb://h:27017/team@2024",
      "mongodb+srv://u:p@cluster.example.net/team@2024?authSource=a@b",
      "mongodb://u:p@[::1]:27017,[fe80::1]:27018/d@b",
      "mongodb://u:p@h1:1,h2:2,h3/x@y?replicaSet=r@s",
  };
  for (const std::string& uri : readAsWritten) EXPECT_EQ(credentialsProblem(uri), "") << uri;

  // Each with its password: none of it may show in the refusal.
  const std::pair<std::string, std::string> misread[] = {
      {"mongodb://carol:Tr0ub4dor:3@127.0.0.1:1/", "Tr0ub4dor:3"},
      {"mongodb://carol:Sw0rd@Qx7k@127.0.0.1:1/", "Sw0rd@Qx7k"},
      {"mongodb+srv://carol:Sw0rd@Qx7k@cluster.example.net/", "Sw0rd@Qx7k"},
      {"mongodb://carol:Pa/ss@127.0.0.1:1/", "Pa/ss"},
      {"mongodb://carol:Pa/ss?x=y@127.0.0.1:1", "Pa/ss?x=y"},
      {"mongodb://carol:100%Sure@127.0.0.1:1/", "100%Sure"},
      {"mongodb://carol:Ends%@127.0.0.1:1/", "Ends%"},
      {"mongodb://carol@x:pw99@127.0.0.1:1/", "pw99"},
      {"mongodb://carol:pw99@@127.0.0.1:1/", "pw99@"},
  };
  for (const auto& [uri, password] : misread) {
    std::string problem = credentialsProblem(uri);
    EXPECT_NE(problem, "") << uri;
    for (const std::string& secret : passwordSecrets(uri)) {
      if (secret.size() >= 4) {
        EXPECT_EQ(problem.find(secret), std::string::npos) << uri;
      }
    }
    EXPECT_EQ(problem.find(password), std::string::npos) << uri;
  }
}

TEST(SecretMaskTest, ThePasswordIsHiddenInEveryFormADriverEchoes) {
  struct Row {
    const char* uri;
    std::string text, shown;
  };
  const std::string dots = "\u2022\u2022\u2022\u2022\u2022\u2022";
  const Row rows[] = {
      // Quoted alone, as typed.
      {"mongodb://carol:Tr0ub4dor:3@h/", "Password \"Tr0ub4dor:3\" must not have unescaped chars",
       "Password \"" + dots + "\" must not have unescaped chars"},
      // Cut apart at "@" into a host name, lower-cased.
      {"mongodb://carol:Sw0rd@Qx7k@127.0.0.1/", "Failed to resolve 'qx7k@127.0.0.1'",
       "Failed to resolve '" + dots + "@127.0.0.1'"},
      // Cut at ":" into a port; the short piece only where it stands alone.
      {"mongodb://carol:Tr0ub4dor:3@h/", "Port '3' of tr0ub4dor:3 is bad; 30 and 3a stay",
       "Port '" + dots + "' of " + dots + " is bad; 30 and 3a stay"},
      // Percent-decoded and percent-encoded.
      {"mongodb://carol:p%40ssW0rd@h/", "auth p@ssW0rd / p%40ssw0rd failed",
       "auth " + dots + " / " + dots + " failed"},
      {"mongodb://carol:pa ss99@h/", "sent pa%20ss99", "sent " + dots},
      // A URI in the text keeps its shape.
      {"mongodb://ann:Hunter22@db1/", "no reply from mongodb://ann:Hunter22@db1/x",
       "no reply from mongodb://ann:" + dots + "@db1/x"},
      // A short password hides only where it is a word of its own.
      {"mongodb://ann:to@h/", "Failed to store it: 'to'",
       "Failed " + dots + " store it: '" + dots + "'"},
      // An "@" later in the options leaves the short words of the URI alone.
      {"mongodb://ann:Hunter22@db1/?appname=me@x", "db1 x me: Hunter22", "db1 x me: " + dots},
      // Nothing to hide.
      {"mongodb://h/", "Failed to resolve 'h'", "Failed to resolve 'h'"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(maskSecrets(r.text, passwordSecrets(r.uri)), r.shown) << r.uri;
  }
}

// Random passwords of the characters a URI is cut at: no piece of four bytes or more between two
// of them survives in a text that echoes it, in either case, nor the password quoted whole.
TEST(SecretMaskTest, NoPieceOfARandomPasswordSurvives) {
  std::srand(38);
  const std::string alphabet = "abcXYZ019:@/%?&=, ._-";
  const std::string cuts = ":@/?&=,";
  for (int round = 0; round < 500; ++round) {
    std::string password;
    for (int n = 4 + std::rand() % 14; n > 0; --n) {
      password += alphabet[static_cast<size_t>(std::rand()) % alphabet.size()];
    }
    const std::vector<std::string> secrets =
        passwordSecrets("mongodb://u:" + password + "@h.example/");
    std::string quoted = maskSecrets("Password \"" + password + "\" is bad", secrets);
    EXPECT_EQ(quoted.find(password), std::string::npos) << password;
    size_t start = 0;
    for (size_t i = 0; i <= password.size(); ++i) {
      if (i < password.size() && cuts.find(password[i]) == std::string::npos) continue;
      std::string piece = password.substr(start, i - start);
      start = i + 1;
      if (piece.size() < 4) continue;
      for (const std::string& text : {"x " + piece + " y", "'" + lowered(piece) + "@h'"}) {
        EXPECT_EQ(lowered(maskSecrets(text, secrets)).find(lowered(piece)), std::string::npos)
            << password << " in " << text;
      }
    }
  }
}

}  // namespace
}  // namespace korvane
