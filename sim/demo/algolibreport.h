#pragma once
// The demo's own words beside the node's error lines when its set-up failed on the algorithm
// library: the functions a library lacks, by the names it must export, and what an algorithm that
// refused to initialise means for the stream. The node's lines stay as they are.
#include <string>
#include <vector>

namespace zubdemo {

// The functions the node's "Error Initializing one or more function pointers" line shows as null
// ("(nil)"), as the library exports them; a function the demo does not know keeps the node's name
// for it. Empty for any other line.
std::vector<std::string> MissingFunctions(const std::string& nodeLine);

// An explanation of the node's error line `nodeLine`, naming `library` (the file the node mapped);
// empty where the line says all there is.
std::string ExplainAlgorithmError(const std::string& nodeLine, const std::string& library);

}  // namespace zubdemo
