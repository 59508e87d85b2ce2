#pragma once

namespace orufax::notice {

// The whole Notice program: reads the proxy settings, fetches the description, decides,
// and shows the window until it closes. Returns the exit status.
int RunNotice(int argc, char** argv);

}  // namespace orufax::notice
