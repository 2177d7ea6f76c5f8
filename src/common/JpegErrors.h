#pragma once

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the setjmp of whoever runs the decode. Warnings (damaged
// data, a short file) go through output_message and are left to the caller,
// who reads num_warnings.
struct JpegErrors {
  jpeg_error_mgr base{};
  std::jmp_buf jump{};
  bool refused = false;  // a caller's own reason to stop, set before jumping

  // Hooks this manager into the decoder or encoder; call setjmp(jump) right
  // after, in the function that runs it.
  void attach(jpeg_decompress_struct& info) { info.err = hooked(); }
  void attach(jpeg_compress_struct& info) { info.err = hooked(); }

  static JpegErrors& of(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

 private:
  jpeg_error_mgr* hooked() {
    jpeg_error_mgr* manager = jpeg_std_error(&base);
    base.error_exit = onError;
    base.output_message = onMessage;
    return manager;
  }
  [[noreturn]] static void onError(j_common_ptr info) { std::longjmp(of(info).jump, 1); }
  static void onMessage(j_common_ptr) {}
};
