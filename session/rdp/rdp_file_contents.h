#pragma once

#include <string>

namespace vopa {

class ServerContact;

// The text of the .rdp file that points the RDP client at `fullAddress`
// ("127.0.0.1:port"): 27 lines, each key and value and one line feed. The
// password line is always written empty: the password goes to the client
// through its standard input, never into a file.
std::string RdpFileContents(const ServerContact& contact, const std::string& fullAddress);

// "audioMode:i:" from "AudioPlaybackCode".
std::string RdpAudioMode(const ServerContact& contact);
// "session bpp:i:" from the colour depth code.
std::string RdpSessionBpp(const ServerContact& contact);

}  // namespace vopa
