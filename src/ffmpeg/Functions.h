#pragma once

// Every FFmpeg function the program calls, one line each:
//   F(library, result, name, (parameters), (arguments), what a caller gets without the library)
// with the parameters exactly as FFmpeg's headers declare them, so a wrong line does not compile.
// Without the library, a function with an error return gives it (Error: AVERROR(ELIBACC), Null:
// nullptr); setting or releasing something does nothing, since nothing of the library exists
// (Nothing); the rest stop the program with the reason (Fatal).
#define OVISTO_FFMPEG_FUNCTIONS(F)                                                                 \
  F(avutil, void*, av_malloc, (size_t size), (size), Null)                                         \
  F(avutil, void, av_free, (void* ptr), (ptr), Nothing)                                            \
  F(avutil, void, av_freep, (void* ptr), (ptr), Nothing)                                           \
  F(avutil, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags), \
    (pm, key, value, flags), Error)                                                                \
  F(avutil, void, av_dict_free, (AVDictionary * *m), (m), Nothing)                                 \
  F(avutil, int, av_opt_set, (void* obj, const char* name, const char* val, int search_flags),     \
    (obj, name, val, search_flags), Error)                                                         \
  F(avutil, AVFrame*, av_frame_alloc, (void), (), Null)                                            \
  F(avutil, void, av_frame_free, (AVFrame * *frame), (frame), Nothing)                             \
  F(avutil, void, av_frame_unref, (AVFrame * frame), (frame), Nothing)                             \
  F(avutil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align), Error)         \
  F(avutil, int, av_frame_make_writable, (AVFrame * frame), (frame), Error)                        \
  F(avutil, void, av_log_set_level, (int level), (level), Nothing)                                 \
  F(avutil, void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)),       \
    (callback), Nothing)                                                                           \
  F(avutil, void, av_log_default_callback, (void* avcl, int level, const char* fmt, va_list vl),   \
    (avcl, level, fmt, vl), Nothing)                                                               \
  F(avutil, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat pix_fmt),          \
    (pix_fmt), Null)                                                                               \
  F(avutil, const char*, av_get_pix_fmt_name, (enum AVPixelFormat pix_fmt), (pix_fmt), Null)       \
  F(avutil, int, av_get_padded_bits_per_pixel, (const AVPixFmtDescriptor* pixdesc), (pixdesc),     \
    Fatal)                                                                                         \
  F(avutil, int64_t, av_gettime_relative, (void), (), Fatal)                                       \
  F(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), Null)                \
  F(avcodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name), Null)       \
  F(avcodec, const char*, avcodec_get_name, (enum AVCodecID id), (id), Fatal)                      \
  F(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), Null)       \
  F(avcodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx), Nothing)              \
  F(avcodec, int, avcodec_open2,                                                                   \
    (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),                        \
    (avctx, codec, options), Error)                                                                \
  F(avcodec, int, avcodec_parameters_to_context,                                                   \
    (AVCodecContext * codec, const AVCodecParameters* par), (codec, par), Error)                   \
  F(avcodec, int, avcodec_parameters_from_context,                                                 \
    (AVCodecParameters * par, const AVCodecContext* codec), (par, codec), Error)                   \
  F(avcodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt),            \
    (avctx, avpkt), Error)                                                                         \
  F(avcodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame * frame),                \
    (avctx, frame), Error)                                                                         \
  F(avcodec, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame),              \
    (avctx, frame), Error)                                                                         \
  F(avcodec, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket * avpkt),              \
    (avctx, avpkt), Error)                                                                         \
  F(avcodec, AVPacket*, av_packet_alloc, (void), (), Null)                                         \
  F(avcodec, void, av_packet_free, (AVPacket * *pkt), (pkt), Nothing)                              \
  F(avcodec, void, av_packet_unref, (AVPacket * pkt), (pkt), Nothing)                              \
  F(avcodec, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),   \
    (pkt, tb_src, tb_dst), Nothing)                                                                \
  F(avformat, AVFormatContext*, avformat_alloc_context, (void), (), Null)                          \
  F(avformat, void, avformat_free_context, (AVFormatContext * s), (s), Nothing)                    \
  F(avformat, const AVInputFormat*, av_find_input_format, (const char* short_name), (short_name),  \
    Null)                                                                                          \
  F(avformat, int, avformat_open_input,                                                            \
    (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),    \
    (ps, url, fmt, options), Error)                                                                \
  F(avformat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary * *options),     \
    (ic, options), Error)                                                                          \
  F(avformat, void, avformat_close_input, (AVFormatContext * *s), (s), Nothing)                    \
  F(avformat, int, av_read_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt), Error)          \
  F(avformat, int, avformat_alloc_output_context2,                                                 \
    (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name,               \
     const char* filename),                                                                        \
    (ctx, oformat, format_name, filename), Error)                                                  \
  F(avformat, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c),     \
    Null)                                                                                          \
  F(avformat, int, avformat_write_header, (AVFormatContext * s, AVDictionary * *options),          \
    (s, options), Error)                                                                           \
  F(avformat, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt),    \
    Error)                                                                                         \
  F(avformat, int, av_write_trailer, (AVFormatContext * s), (s), Error)                            \
  F(avformat, AVIOContext*, avio_alloc_context,                                                    \
    (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,                         \
     int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),                                 \
     int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),                                \
     int64_t (*seek)(void* opaque, int64_t offset, int whence)),                                   \
    (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek), Null)              \
  F(avformat, void, avio_context_free, (AVIOContext * *s), (s), Nothing)                           \
  F(avformat, int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags),     \
    Error)                                                                                         \
  F(avformat, int, avio_closep, (AVIOContext * *s), (s), Error)                                    \
  F(swscale, struct SwsContext*, sws_getContext,                                                   \
    (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,                         \
     enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,          \
     const double* param),                                                                         \
    (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param), Null)      \
  F(swscale, struct SwsContext*, sws_getCachedContext,                                             \
    (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW,      \
     int dstH, enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,                      \
     SwsFilter* dstFilter, const double* param),                                                   \
    (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param),   \
    Null)                                                                                          \
  F(swscale, const int*, sws_getCoefficients, (int colorspace), (colorspace), Fatal)               \
  F(swscale, void, sws_freeContext, (struct SwsContext * swsContext), (swsContext), Nothing)       \
  F(swscale, int, sws_scale,                                                                       \
    (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, \
     int srcSliceH, uint8_t* const dst[], const int dstStride[]),                                  \
    (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride), Error)                         \
  F(swscale, int, sws_getColorspaceDetails,                                                        \
    (struct SwsContext * c, int** inv_table, int* srcRange, int** table, int* dstRange,            \
     int* brightness, int* contrast, int* saturation),                                             \
    (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation), Error)            \
  F(swscale, int, sws_setColorspaceDetails,                                                        \
    (struct SwsContext * c, const int inv_table[4], int srcRange, const int table[4],              \
     int dstRange, int brightness, int contrast, int saturation),                                  \
    (c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation), Error)
