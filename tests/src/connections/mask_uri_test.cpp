#include "src/connections/mask_uri.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const std::string kBullets = ":\u2022\u2022\u2022\u2022\u2022\u2022";

TEST(MaskUriTest, Table) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"", ""},
      {"localhost:27017", "localhost:27017"},
      {"mongodb://localhost:27017", "mongodb://localhost:27017"},
      {"mongodb://ann@localhost", "mongodb://ann@localhost"},
      {"mongodb://ann:secret@localhost:27017/db?tls=true",
       "mongodb://ann" + kBullets + "@localhost:27017/db?tls=true"},
      {"mongodb://ann:@h", "mongodb://ann" + kBullets + "@h"},
      {"mongodb://:pw@h", "mongodb://" + kBullets + "@h"},
      {"mongodb://ann:a:b:c@h", "mongodb://ann" + kBullets + "@h"},
      {"mongodb+srv://u:p@cluster.example.net/?retryWrites=true",
       "mongodb+srv://u" + kBullets + "@cluster.example.net/?retryWrites=true"},
      {"mongodb://u:p@h1:1,h2:2,[::1]:3/db", "mongodb://u" + kBullets + "@h1:1,h2:2,[::1]:3/db"},
      // A raw "@" in the password: the userinfo ends at the last "@" before the path.
      {"mongodb://ann:p@ss@host/db", "mongodb://ann" + kBullets + "@host/db"},
      {"mongodb://ann:p@ss@host", "mongodb://ann" + kBullets + "@host"},
      // "/" or "?" inside the password.
      {"mongodb://ann:a/b@host/db", "mongodb://ann" + kBullets + "@host/db"},
      {"mongodb://ann:a?b@host", "mongodb://ann" + kBullets + "@host"},
      // Raw "@" and "/" (or "?") together in the password: none of it shows.
      {"mongodb://ann:p@ss/secret@db:27017/x", "mongodb://ann" + kBullets + "@db:27017/x"},
      {"mongodb://ann:p@s?s@db/x?tls=true", "mongodb://ann" + kBullets + "@db/x?tls=true"},
      {"mongodb://ann:p@ss/s?t@db/x?tls=true", "mongodb://ann" + kBullets + "@db/x?tls=true"},
      {"mongodb://ann:12/34@db/x", "mongodb://ann" + kBullets + "@db/x"},
      // An "@" in the database name or the options ends no userinfo.
      {"mongodb://h:1/?appName=a@b", "mongodb://h:1/?appName=a@b"},
      {"mongodb://h:1/team@2024", "mongodb://h:1/team@2024"},
      {"mongodb://h/?appName=a@b", "mongodb://h/?appName=a@b"},
      {"mongodb://u:p@h/?appName=a@b", "mongodb://u" + kBullets + "@h/?appName=a@b"},
      {"mongodb://u:p@127.0.0.1/team@2024", "mongodb://u" + kBullets + "@127.0.0.1/team@2024"},
      {"mongodb+srv://u:p@c.example.net/t@x?authSource=a@b",
       "mongodb+srv://u" + kBullets + "@c.example.net/t@x?authSource=a@b"},
      {"mongodb://u:p@ss@[::1]:1,h2/d@b?appName=x@y",
       "mongodb://u" + kBullets + "@[::1]:1,h2/d@b?appName=x@y"},
  };
  for (const auto& r : rows) EXPECT_EQ(maskUri(r.in), r.out) << r.in;
}

TEST(MaskUriTest, MasksUrisInsideText) {
  EXPECT_EQ(maskUrisInText("Failed to parse URI: 'mongodb://u:pw@h' is bad"),
            "Failed to parse URI: 'mongodb://u" + kBullets + "@h' is bad");
  EXPECT_EQ(maskUrisInText("no uri here"), "no uri here");
  EXPECT_EQ(maskUrisInText("a mongodb://x:y@h and mongodb+srv://p:q@c"),
            "a mongodb://x" + kBullets + "@h and mongodb+srv://p" + kBullets + "@c");
}

}  // namespace
}  // namespace korvane
