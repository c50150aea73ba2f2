// Image resolution: file search, data URIs, raw bytes, and the error result.
#include "engine/objects/TImageUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/values/Encoding.h"
#include "engine/values/Platform.h"
#include "tests/support/LimiteMemoria.h"

namespace zr {

class TImageUtilTestAccess {
 public:
  static std::string Mime(std::string_view content, std::string_view name) {
    return TImageUtil::DetectarMime(content, name);
  }
  static bool StrictDecodes(std::string_view text) { return TImageUtil::DecodeBase64Estricto(text).has_value(); }
  static bool ValidMime(std::string_view mime) { return TImageUtil::EsMimeImagenValido(mime); }
};

namespace {

const std::string kDataDir = std::string(ZR_TEST_DATA_DIR) + "/objects/images/";
const std::string kPng = "\x89PNG\r\n\x1A\nrest";

// Runs each test in a fresh temporary folder as the current directory, since
// relative image paths resolve against it.
class ImageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_images_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(old_.c_str()), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static void Put(const std::string& path, std::string_view bytes) {
    const std::string folder = PathFolder(path);
    if (!folder.empty()) std::system(("mkdir -p '" + folder + "'").c_str());
    ASSERT_TRUE(WriteFile(path, bytes));
  }
  static Hash Resolve(const Value& source, const Value& kind = Value("auto")) {
    return TImageUtil::New()->Resolver(source, kind);
  }
  static std::string Uri(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," + Base64Encode(bytes);
  }
  static void ExpectError(const Hash& h) {
    EXPECT_EQ(h.Get("mime").AsText(), "");
    EXPECT_EQ(h.Get("dataUri").AsText(), "");
    EXPECT_EQ(h.Get("error").AsText(), "Imagen no disponible");
  }
  std::string dir_, old_;
};

TEST_F(ImageFolder, FileSearchWithAndWithoutPublicFolder) {
  struct Case {
    std::vector<std::string> files;
    std::string source;
    std::string found;  // file whose bytes must come back
  };
  const std::vector<Case> cases = {
      {{"public/logo.png"}, "logo.png", "public/logo.png"},
      {{"logo.png"}, "public/logo.png", "logo.png"},
      {{"logo.png"}, "  logo.png  ", "logo.png"},
      {{"public/a/logo.png"}, "PUBLIC\\a\\logo.png", "public/a/logo.png"},
      {{"logo.png", "public/logo.png"}, "logo.png", "logo.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::system("rm -rf ./*");
    for (const auto& f : c.files) Put(f, kPng + f);
    const Hash h = Resolve(c.source);
    EXPECT_EQ(h.Get("error").AsText(), "");
    EXPECT_EQ(h.Get("dataUri").AsText(), Uri("image/png", kPng + c.found));
  }
}

TEST_F(ImageFolder, MimeBySignatureThenExtension) {
  Put("noext", kPng);
  Put("x.PNG", "no signature");
  Put("x.bmp", "no signature");
  Put("empty.png", "");
  Put("logo.svg", "<svg/>");
  EXPECT_EQ(Resolve("noext").Get("mime").AsText(), "image/png");
  EXPECT_EQ(Resolve("x.PNG").Get("mime").AsText(), "image/png");
  ExpectError(Resolve("x.bmp"));
  ExpectError(Resolve("logo.svg"));
  const Hash empty = Resolve("empty.png");
  EXPECT_EQ(empty.Get("mime").AsText(), "image/png");
  EXPECT_EQ(empty.Get("dataUri").AsText(), "data:image/png;base64,");
  EXPECT_EQ(empty.Get("error").AsText(), "");

  const std::vector<std::pair<std::string, std::string>> sigs = {
      {"\xFF\xD8\xFF\xE0", "image/jpeg"}, {"GIF87a..", "image/gif"},   {"GIF89a..", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBP", 12), "image/webp"}, {std::string("RIFF\0\0\0\0WEB", 11), ""},      {"\x89PNG\r\n\x1A", ""},
  };
  for (const auto& [bytes, mime] : sigs) {
    EXPECT_EQ(TImageUtilTestAccess::Mime(bytes, ""), mime) << bytes;
  }
  EXPECT_EQ(TImageUtilTestAccess::Mime("", "C:\\img\\A.JPEG"), "image/jpeg");
  EXPECT_EQ(TImageUtilTestAccess::Mime("", "a.webp.gif"), "image/gif");
  EXPECT_EQ(TImageUtilTestAccess::Mime("", "png"), "");
}

// The payload of every fixture decodes (base64 -d) to the file, and the MIME
// type agrees with `file --mime-type`: expectations from gen_images.py.
TEST_F(ImageFolder, FixturesAgreeWithOutsideTools) {
  std::ifstream in(kDataDir + "expected.tsv");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string name, mime, payload;
    std::getline(row, name, '\t');
    std::getline(row, mime, '\t');
    std::getline(row, payload, '\t');
    const std::string bytes = ReadFile(kDataDir + name);
    // Under a name that tells nothing, the signature alone decides.
    Put("picture", bytes);
    const Hash h = Resolve("picture");
    EXPECT_EQ(h.Get("mime").AsText(), mime) << name;
    EXPECT_EQ(h.Get("dataUri").AsText(), "data:" + mime + ";base64," + payload) << name;
    // The same bytes given as the source itself.
    EXPECT_EQ(Resolve(Value(bytes), "datos").Get("mime").AsText(), mime) << name;
    ++n;
  }
  EXPECT_EQ(n, 4);
}

TEST_F(ImageFolder, DataUris) {
  const std::string payload = Base64Encode(kPng);
  EXPECT_EQ(Resolve("data:IMAGE/PNG;BaSe64," + payload).Get("mime").AsText(), "image/png");
  const Hash svg = Resolve("data:image/svg+xml;base64," + Base64Encode("<svg/>"));
  EXPECT_EQ(svg.Get("mime").AsText(), "image/svg+xml");
  EXPECT_EQ(svg.Get("dataUri").AsText(), "data:image/svg+xml;base64," + Base64Encode("<svg/>"));
  // Not data URIs: a parameter before the marker, a bad payload, a bad type.
  for (const std::string& s : std::vector<std::string>{"data:image/png;charset=x;base64," + payload, "data:image/png;base64," + payload.substr(0, 5) + "\n" +
            payload.substr(5), "data:image/png;base64,", "data:image/p_g;base64," + payload,
        "data:text/plain;base64," + payload}) {
    ExpectError(Resolve(s));
  }
}

TEST(TImageUtilStrictBase64, Cases) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"QQ==", true}, {"QUI=", true}, {"QUJD", true}, {"QQ", true},   {"QUI", true},
      {"Q", false},   {"", false},    {"Q=Q=", false}, {"QUJD\n", false}, {"QU I", false},
      {"QU-_", false}, {"Q===", false}, {"QUJDQ", false}, {"=QUJ", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(TImageUtilTestAccess::StrictDecodes(text), ok) << text;
  EXPECT_TRUE(TImageUtilTestAccess::ValidMime("Image/X-Icon"));
  EXPECT_FALSE(TImageUtilTestAccess::ValidMime("image/"));
  EXPECT_FALSE(TImageUtilTestAccess::ValidMime("image/png "));
}

TEST_F(ImageFolder, ErrorsAndSourceKinds) {
  Put("logo.png", kPng);
  ExpectError(Resolve(Value()));
  ExpectError(Resolve(Value(12)));
  ExpectError(Resolve(""));
  // "datos..." kinds never read files: the name itself is no picture.
  ExpectError(Resolve("logo.png", " DATOS_binarios "));
  EXPECT_EQ(Resolve("logo.png", Value()).Get("error").AsText(), "");
}

// A name holding NUL would open another file; FIFOs and folders are no
// pictures and must not hang or pass as empty images.
TEST_F(ImageFolder, UnsafeAndUnreadableNames) {
  Put("logo.png", kPng);
  ExpectError(Resolve(Value(std::string("logo.png\0.txt", 13))));
  ASSERT_EQ(::mkfifo("pipe.png", 0600), 0);
  ExpectError(Resolve("pipe.png"));
  ASSERT_TRUE(MakeDirectory("folder.png"));
  ExpectError(Resolve("folder.png"));
}

// Files are encoded while they are read, in pieces of 64 KB: every size
// around a piece or a group of three gives the data URI of the whole file.
TEST_F(ImageFolder, FilesEncodedInPiecesGiveTheWholeDataUri) {
  for (const std::size_t n : {0u, 1u, 2u, 3u, 11u, 12u, 13u, 65535u, 65536u, 65537u, 65538u, 196610u}) {
    std::string bytes = kPng.substr(0, std::min<std::size_t>(n, kPng.size()));
    for (std::size_t i = bytes.size(); i < n; ++i) bytes += static_cast<char>((i * 131) % 256);
    Put("a.png", bytes);
    const Hash h = Resolve("a.png");
    EXPECT_EQ(h.Get("dataUri").AsText(), Uri("image/png", bytes)) << n;
    EXPECT_EQ(h.Get("error").AsText(), "") << n;
  }
  // No signature and no known extension: the error result.
  Put("a.bmp", std::string(70000, 'x'));
  ExpectError(Resolve("a.bmp"));
}

// A file above the size limit is not read: the error result says why. The
// files are sparse (made by truncate), so nothing of their size is written.
TEST_F(ImageFolder, FilesAboveTheSizeLimitAreNotRead) {
  const auto sparse = [](const std::string& path, std::uint64_t size) {
    Put(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  };
  const std::uint64_t limit = TImageUtil::kMaxBytesFicheroDefecto;
  EXPECT_EQ(limit, 50u * 1024 * 1024);
  const std::string tooLarge = "Imagen no disponible: el fichero pasa de 52428800 bytes";
  struct Case {
    const char* file;
    const char* source;
  };
  const Case cases[] = {
      {"big.png", "big.png"},          // found by the file search
      {"public/big.png", "big.png"},   // in the public folder
      {" big.png", " big.png"},        // read under the untrimmed name
  };
  for (const Case& c : cases) {
    sparse(c.file, limit + 1);
    const Hash h = Resolve(c.source);
    EXPECT_EQ(h.Get("mime").AsText(), "") << c.file;
    EXPECT_EQ(h.Get("dataUri").AsText(), "") << c.file;
    EXPECT_EQ(h.Get("error").AsText(), tooLarge) << c.file;
    ASSERT_EQ(::unlink(c.file), 0);
  }
  // A source kind "datos" reads no file, whatever its size.
  sparse("big.png", limit + 1);
  ExpectError(Resolve("big.png", Value("datos")));

  // The limit is a setting; a file of exactly the limit is read.
  Put("small.png", kPng + std::string(100, 'z'));
  auto util = TImageUtil::New();
  util->SetMaxBytesFichero(kPng.size() + 100);
  EXPECT_EQ(util->Resolver(Value("small.png"), Value("auto")).Get("error").AsText(), "");
  util->SetMaxBytesFichero(kPng.size() + 99);
  EXPECT_EQ(util->Resolver(Value("small.png"), Value("auto")).Get("error").AsText(),
            "Imagen no disponible: el fichero pasa de " + std::to_string(kPng.size() + 99) + " bytes");
}

// Memory that cannot be had gives the error result: a 1 GB file under a
// raised limit, in a child process limited to 512 MB of address space. (The
// address sanitizer reserves far more than that, so it is left out there.)
TEST_F(ImageFolder, MemoryThatCannotBeHadGivesTheErrorResult) {
#ifdef ZR_TEST_ASAN
  GTEST_SKIP() << "an address-space limit does not work under the address sanitizer";
#else
  Put("huge.png", kPng);
  ASSERT_EQ(::truncate("huge.png", off_t{1} << 30), 0);
  const auto check = [] {
    auto util = TImageUtil::New();
    util->SetMaxBytesFichero(std::uint64_t{2} << 30);
    const Hash h = util->Resolver(Value("huge.png"), Value("auto"));
    return h.Get("error").AsText() == "Imagen no disponible" && h.Get("dataUri").AsText().empty();
  };
  EXPECT_EXIT(prueba::ComprobarConMemoriaLimitada(std::uint64_t{512} << 20, check), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace zr
