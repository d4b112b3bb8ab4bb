// fbx_tool: a development tool for FBX files.
//
//   fbx_tool dump FILE [--arrays N]          print the element tree (at most N array values each)
//   fbx_tool convert IN OUT [--ascii] [--version V] [--scene]
//                                            read IN and write it to OUT; --scene passes the file
//                                            through the scene layer (import, then export); the
//                                            file keeps its version unless --version asks for
//                                            another, which is refused when the file holds what
//                                            that version cannot
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fbx/fbx_document.h"
#include "platform/fbx/fbx_kit.h"

using namespace kinolyt::fbx;

namespace {

// Writes s in double quotes. NUL becomes \0, and other control bytes, the quote and the backslash
// become two hex digits, so a tab prints as \x09. Bytes from 128 up pass through as they are
// because c is unsigned.
void printText(std::string_view s) {
  std::putchar('"');
  for (unsigned char c : s) {
    if (c == 0)
      std::fputs("\\0", stdout);
    else if (c < 32 || c == '"' || c == '\\')
      std::printf("\\x%02x", c);
    else
      std::putchar(c);
  }
  std::putchar('"');
}

// Prints the type code and a colon, then the value. Arrays print as *count[...], showing at most
// maxArray elements at 9 digits and ",..." when cut short. Raw data prints only its byte count,
// and floats print at 17 digits so that a double reads back exactly.
void printValue(const Value& v, size_t maxArray) {
  std::printf("%c:", static_cast<char>(v.type()));
  if (v.isArray()) {
    std::vector<double> d = v.toDoubles();
    std::printf("*%zu[", d.size());
    // With maxArray 0 no element is printed, so a 20-element array shows as "*20[,...]".
    for (size_t i = 0; i < d.size() && i < maxArray; ++i) std::printf(i ? ",%.9g" : "%.9g", d[i]);
    if (d.size() > maxArray) std::printf(",...");
    std::printf("]");
  } else if (v.type() == ValueType::String) {
    printText(v.text());
  } else if (v.type() == ValueType::Raw) {
    std::printf("%zu bytes", v.text().size());
  } else if (v.type() == ValueType::Float32 || v.type() == ValueType::Float64) {
    std::printf("%.17g", v.toDouble());
  } else {
    // Every type not handled above, booleans included, is shown through toInt64.
    std::printf("%lld", static_cast<long long>(v.toInt64()));
  }
}

// Prints the tree in pre-order, one line per element: indentation, name, then its values after a
// space and separated by ", ", then its children one level deeper.
void printElement(const Element& e, int depth, size_t maxArray) {
  // "%*s" with an empty string pads to depth*2 spaces.
  std::printf("%*s%s:", depth * 2, "", e.name.c_str());
  for (size_t i = 0; i < e.values.size(); ++i) {
    std::printf(i ? ", " : " ");
    printValue(e.values[i], maxArray);
  }
  std::printf("\n");
  for (const Element& c : e.children) printElement(c, depth + 1, maxArray);
}

// Exit status 2 marks bad arguments; read, write and SDK failures exit with 1.
int usage() {
  std::fprintf(stderr,
               "usage: fbx_tool dump FILE [--arrays N]\n"
               "       fbx_tool convert IN OUT [--ascii] [--version V] [--scene]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  if (command == "dump") {
    size_t maxArray = 8;
    // Options are scanned in pairs from argv[3]. A final "--arrays" with no count is ignored,
    // unknown words are skipped, and text that is not a number gives a count of 0.
    for (int i = 3; i + 1 < argc; ++i)
      if (std::strcmp(argv[i], "--arrays") == 0) maxArray = std::strtoull(argv[i + 1], nullptr, 10);
    Document doc;
    ReadResult r = readDocumentFile(argv[2], doc);
    if (!r.ok) {
      std::fprintf(stderr, "fbx_tool: %s\n", r.error.c_str());
      return 1;
    }
    // The header line starts with ';' and shows the format and version that the reader recorded in
    // doc.
    std::printf("; %s FBX %u\n", doc.format == FileFormat::Binary ? "binary" : "ASCII", doc.version);
    for (const Element& e : doc.roots) printElement(e, 0, maxArray);
    return 0;
  }
  if (command == "convert") {
    if (argc < 4) return usage();
    WriteOptions options;
    bool throughScene = false;
    // Unlike dump, convert rejects any unknown word. A "--version" with nothing after it also
    // falls through to usage.
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--ascii") == 0) options.format = FileFormat::Ascii;
      else if (std::strcmp(argv[i], "--scene") == 0) throughScene = true;
      else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) options.version = std::atoi(argv[++i]);
      else return usage();
    }
    // Version 0 means none was asked for. Any other value must lie in 7100..7700 inclusive, so
    // 6100 exits with 2 before IN is opened.
    if (options.version && (options.version < 7100 || options.version > 7700)) {
      std::fprintf(stderr, "fbx_tool: version %u cannot be written (7100 to 7700)\n", options.version);
      return 2;
    }
    // Every object here is created through the manager, and the single manager->Destroy() on each
    // exit path releases them all.
    if (throughScene) {
      FbxManager* manager = FbxManager::Create();
      manager->SetIOSettings(FbxIOSettings::Create(manager, IOSROOT));
      FbxScene* scene = FbxScene::Create(manager, "My Scene");
      FbxImporter* importer = FbxImporter::Create(manager, "");
      // Import runs only when Initialize succeeded, and either failure reports the importer's
      // status text.
      if (!importer->Initialize(argv[2], -1, manager->GetIOSettings()) || !importer->Import(scene)) {
        std::fprintf(stderr, "fbx_tool: %s\n", importer->GetStatus().GetErrorString());
        manager->Destroy();
        return 1;
      }
      FbxExporter* exporter = FbxExporter::Create(manager, "");
      // Maps the requested format to the writer number passed to Initialize: 1 for ASCII,
      // otherwise 0.
      int format = options.format == FileFormat::Ascii ? 1 : 0;
      // The export version has to be set before Initialize, and only when one was requested.
      if (options.version) exporter->SetFileExportVersion(options.version);
      bool ok = exporter->Initialize(argv[3], format, manager->GetIOSettings()) && exporter->Export(scene);
      if (!ok) std::fprintf(stderr, "fbx_tool: %s\n", exporter->GetStatus().GetErrorString());
      manager->Destroy();
      return ok ? 0 : 1;
    }
    Document doc;
    ReadResult r = readDocumentFile(argv[2], doc);
    if (!r.ok) {
      std::fprintf(stderr, "fbx_tool: %s\n", r.error.c_str());
      return 1;
    }
    // The check runs before writeDocumentFile, so a refused conversion never opens OUT.
    if (options.version) {
      std::string problem = versionChangeProblem(doc, doc.version, options.version);
      if (!problem.empty()) {
        std::fprintf(stderr, "fbx_tool: %s\n", problem.c_str());
        return 1;
      }
    }
    r = writeDocumentFile(doc, argv[3], options);
    if (!r.ok) {
      std::fprintf(stderr, "fbx_tool: %s\n", r.error.c_str());
      return 1;
    }
    return 0;
  }
  // Any command other than dump or convert.
  return usage();
}
