// The command line of the `talvex` tool: what it asks for, parsed strictly and without touching
// the framework, so that a mistyped command fails at once and can be tested on its own.
#ifndef TALVEX_CLI_CLIOPTIONS_H
#define TALVEX_CLI_CLIOPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace talvex_cli {

// The name that stands for standard input (as INPUT) and standard output (as -o).
inline const std::string standardStream = "-";

enum class Verbosity { quiet, normal, verbose };

struct PictureSize {
  unsigned int width = 800;
  unsigned int height = 600;
};

struct Options {
  std::string inputFile;
  std::string outputFile;
  // Format names that override the file extensions; empty when not given.
  std::string inputFormat;
  std::string outputFormat;
  // Unset delta ("auto"): delta, and gamma when unset, are chosen from the drawing. Other unset
  // values are left out of the parameter set, so the plug-in's own defaults apply.
  std::optional<double> delta;
  std::optional<double> gamma;
  std::optional<unsigned int> iterations;
  // Threads the layout runs on; unset: all of the machine's hardware threads.
  std::optional<unsigned int> threads;
  // Names of graph properties; empty when not given.
  std::string crossable;
  std::string bendable;
  std::string strength;
  // A layout algorithm of the framework that draws the graph before the run; empty when none.
  std::string initialLayout;
  // Pictures written beside the result: the result alone, and input and result side by side.
  std::string pictureFile;
  std::string compareFile;
  PictureSize pictureSize;
  // The run's figures as JSON.
  std::string reportFile;
  // Wall-clock seconds after which the run stops as on Ctrl-C.
  std::optional<double> timeLimit;
  Verbosity verbosity = Verbosity::normal;
  // Extra folders to load plug-ins from, in the order given.
  std::vector<std::string> pluginDirs;
  // Compare the structure of the result as stored with that of the input drawing.
  bool check = false;
  // Leave the result where the layout put it instead of restoring the input's centroid.
  bool noRecentre = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool verbose = false;
};

struct ParseResult {
  Options options;
  // Empty when the command line is valid; otherwise one line saying what is wrong.
  std::string error;
};

// Parses the arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& arguments);

// A whole decimal number in [0, UINT_MAX]: no sign, blank, fraction or trailing character.
std::optional<unsigned int> parseCount(const std::string& text);

// A whole finite decimal number (no trailing character, no blank, no nan or infinity).
std::optional<double> parseFiniteDouble(const std::string& text);

// The text that --help prints.
std::string usageText();

// The line that --version prints.
std::string versionText();

} // namespace talvex_cli

#endif
