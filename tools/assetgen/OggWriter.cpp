/*
 * Feeds mono samples to the Vorbis encoder in small chunks and gathers the resulting Ogg pages in
 * one byte vector. Data moves from samples to analysis blocks, then to packets, then to pages, and
 * the three header packets go out before any audio.
 */
#include "tools/assetgen/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace assetgen {

std::vector<unsigned char> encodeOggVorbis(const std::vector<float>& samples, int rate, int serial,
                                           const std::string& title) {
    std::vector<unsigned char> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis encoder refused the settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    // Copies the page at once, because its header and body point into memory that the stream
    // reuses.
    auto flushPage = [&](ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    {
        ogg_packet header, comm, code;
        vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comm);
        ogg_stream_packetin(&os, &code);
        // Flushing forces the headers out even though they do not fill a page, so the audio starts
        // on a new one.
        ogg_page og;
        while (ogg_stream_flush(&os, &og) != 0) flushPage(og);
    }
    const size_t chunk = 1024;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // For 2500 samples the passes take 1024, 1024 and 452, then a last pass gets 0. Empty
        // input goes straight to that last pass.
        size_t n = std::min(chunk, samples.size() - pos);
        if (n == 0) {
            // A count of zero tells the encoder that the input has ended, so it releases its
            // remaining blocks and marks the last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) buffer[0][i] = samples[pos + i];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                ogg_page og;
                while (ogg_stream_pageout(&os, &og) != 0) {
                    flushPage(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // Ends the loop even if no page carrying the end mark came out above.
        if (n == 0 && !eos) {
            // everything is flushed once the encoder has seen the end of the input
            ogg_page og;
            while (ogg_stream_flush(&os, &og) != 0) flushPage(og);
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace assetgen
