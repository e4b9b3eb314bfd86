// Ogg Vorbis encoding of mono float samples with libvorbisenc.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Encodes samples (-1..1) at the given rate. The stream serial number is fixed by the caller so the
// bytes are the same on every run. Throws on encoder failure.
std::vector<unsigned char> encodeOggVorbis(const std::vector<float>& samples, int rate, int serial,
                                           const std::string& title);

}  // namespace assetgen
