// A stand-in for a helper program (the updater): writes its arguments, one a line, to the file of its
// own path followed by ".args", written beside it first and renamed, so a reader never sees half.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string target = std::string(argv[0]) + ".args";
    const std::string temporary = target + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
