// Owning pointers to what GLib hands out besides GObjects (for those see gobject_ref.h):
// freed when they go, so no early return leaks and the type says who owns what.
//   GCharPtr      a string (or any block) to g_free
//   GErrorPtr     an error to g_error_free
//   GBytesRef     a reference to a GBytes
//   GVariantRef   a full reference to a GVariant; never give it a floating one: sink it
//                 first (g_variant_ref_sink), or let a consumer take it before it is owned
// Each is a std::unique_ptr: `.get()` lends, `.release()` hands the reference on.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace dovra::gtk {

namespace glib_ptr_detail {
struct FreeBlock {
  void operator()(gpointer block) const { g_free(block); }
};
struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};
struct UnrefBytes {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct UnrefVariant {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
}  // namespace glib_ptr_detail

using GCharPtr = std::unique_ptr<gchar, glib_ptr_detail::FreeBlock>;
using GErrorPtr = std::unique_ptr<GError, glib_ptr_detail::FreeError>;
using GBytesRef = std::unique_ptr<GBytes, glib_ptr_detail::UnrefBytes>;
using GVariantRef = std::unique_ptr<GVariant, glib_ptr_detail::UnrefVariant>;

// A block of any type to g_free (an array g_variant_get_strv made, say).
template <typename T>
using GFreePtr = std::unique_ptr<T, glib_ptr_detail::FreeBlock>;

// Fills a GError out-parameter into a GErrorPtr:
//   GErrorPtr error;  call(..., GErrorOut(error));
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~GErrorOut() {
    if (error_) owner_.reset(error_);
  }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator GError**() { return &error_; }

 private:
  GErrorPtr& owner_;
  GError* error_ = nullptr;
};

// A string GLib made, as a std::string ("" for null); the GLib string is freed.
inline std::string takeString(gchar* text) {
  GCharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace dovra::gtk
