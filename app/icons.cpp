// dinohunt-icons DIR: writes the application's icon, drawn by the game's own picture code, in
// the sizes of the freedesktop icon theme as DIR/<N>x<N>/apps/dinohunt.png. Run by the build;
// the files are installed under share/icons/hicolor.
#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "content/frontend_ui.h"
#include "engine/render/texture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dinohunt-icons DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const auto icon = content::fui::appIcon(size);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path out = dir / name / "apps" / "dinohunt.png";
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    if (ec || !stbi_write_png(out.c_str(), size, size, 4, icon->pixels().data(), size * 4)) {
      std::fprintf(stderr, "dinohunt-icons: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
