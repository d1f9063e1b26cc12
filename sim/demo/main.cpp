// The main job: a host that does what the camera framework does. It writes a tuning file with the
// project's own writer (or takes an existing one) and loads it into a tuning set manager, loads
// the plug-in with dlopen, looks up ZubNodeEntry, hands the node the framework simulator (whose
// get-data hands out that set manager), drives a video stream of N requests with synthetic motion
// through it, and reports what the node published, measured against the simulator's true motion.
//
// Like a framework that makes set managers, the host links the plug-in for the exported
// set-manager interface; dlopen then finds the plug-in already mapped, so the process holds one
// copy of the library's code, and the node reads the very set manager the host loaded.
//
// Where to read on, following one frame: demoapplication.cpp (the command line, the files, the
// plug-in and the set manager), streamsession.cpp (the simulator, the requests, one record per
// frame), measurements.cpp (jitter, margin use, identity counts, the node's time), and the report:
// reportheader.cpp, reporttable.cpp, reportsummary.cpp and csvreport.cpp.
#include "sim/demo/demoapplication.h"

int main(int argc, char** argv) {
    zubdemo::DemoApplication application;
    return application.Run(argc, argv);
}
