// PNG through libpng and JPEG through libjpeg, both from and to memory.
// Their errors come back through longjmp, so every buffer that must outlive
// one is owned outside the guarded call.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/d3dx8/dximage.h"

// Converts PNG and JPEG bytes held in memory to and from 32-bit pixels, with callbacks or memory
// buffers in place of the libraries' file access. Both decoders build rows of B, G, R, A bytes in
// a vector, which dximg_SetArgb takes over as a one-level A8R8G8B8 image. The writers take 32-bit
// words with alpha in the top byte and replace the contents of the caller's vector. A library
// error jumps back to the setjmp branch of the running function, which destroys the library's
// structs and returns -1; the decoders also pass a reason through Fail.
static int Fail(std::string* err, const char* why)
{
    if (err) *err = why;
    return -1;
}

// ---- PNG ---------------------------------------------------------------------------------
struct PngSource
{
    const uint8_t* data;
    // pos counts the bytes already handed out. It never passes size, so size - pos cannot wrap.
    size_t size, pos;
};

static void PngRead(png_structp png, png_bytep out, png_size_t n)
{
    PngSource* s = (PngSource*)png_get_io_ptr(png);
    // Comparing n with what is left, not pos + n with size, keeps a huge n from overflowing the
    // test. png_error does not return, so the copy runs only when n bytes are there.
    if (n > s->size - s->pos) png_error(png, "truncated");
    memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// Takes the place of libpng's default warning handler, which prints to stderr; decoding goes on
// after a warning.
static void PngQuiet(png_structp, png_const_charp) { }

// libpng requires that its error handler never returns. The jump lands in whichever function here
// last called setjmp on this png struct.
static void PngFail(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

int dximg_DecodePng(const uint8_t* data, size_t size, DxImage* out, std::string* err)
{
    if (size < 8 || png_sig_cmp(data, 0, 8)) return Fail(err, "not a PNG file");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (!png) return Fail(err, "PNG reader has no memory");
    png_infop info = png_create_info_struct(png);
    PngSource src = { data, size, 0 };
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    // setjmp gives 0 on the first pass and 1 when PngFail jumps back, so this branch serves both a
    // failed info allocation and a later libpng error.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return Fail(err, "PNG data is malformed or truncated");
    }
    png_set_read_fn(png, &src, PngRead);
    // Set before the header is read, so that png_read_info itself refuses a side that is too long.
    // The product test further down catches pictures whose sides pass one by one but whose area
    // does not.
    png_set_user_limits(png, DXIMG_MAX_SIDE, DXIMG_MAX_SIDE);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if ((uint64_t)w * h > DXIMG_MAX_PIXELS) png_error(png, "too large");
    int type = png_get_color_type(png, info);
    // From here the transforms bring each PNG colour type to four 8-bit channels: expand turns
    // palette entries into RGB, widens small grey samples to 8 bits and makes a transparency chunk
    // into alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // The filler goes only to pixels without alpha, which become opaque; a picture with its own
    // alpha keeps it.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are w * 4 bytes apart, so a longer row would run into the next one,
    // or past the buffer on the last.
    if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row size");
    rgba.resize((size_t)w * h * 4);
    rows.resize(h);
    // The pointers lead into rgba, which must already have its final size: a later resize could
    // move it.
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = rgba.data() + (size_t)y * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    dximg_SetArgb(out, w, h, D3DXIFF_PNG, std::move(rgba));
    return 0;
}

// Appends each piece libpng produces to the vector that was given as its io pointer.
static void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    std::vector<uint8_t>* o = (std::vector<uint8_t>*)png_get_io_ptr(png);
    o->insert(o->end(), data, data + n);
}

// A vector needs no flushing, but a null callback would make libpng use its default, which treats
// the io pointer as a FILE.
static void PngFlush(png_structp) { }

// Writes 8-bit RGBA without interlacing. Bad arguments leave out untouched; a libpng error can
// leave part of a file in it.
int dximg_WritePng(const uint32_t* argb, UINT w, UINT h, std::vector<uint8_t>* out)
{
    if (!argb || w < 1 || h < 1 || w > DXIMG_MAX_SIDE || h > DXIMG_MAX_SIDE) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row((size_t)w * 4);
    out->clear();
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return -1;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (UINT y = 0; y < h; y++) {
        for (UINT x = 0; x < w; x++) {
            uint32_t p = argb[(size_t)y * w + x];
            // PNG stores R, G, B, A, so the word 0x80112233 becomes the bytes 11 22 33 80.
            row[4 * x] = (uint8_t)(p >> 16);
            row[4 * x + 1] = (uint8_t)(p >> 8);
            row[4 * x + 2] = (uint8_t)p;
            row[4 * x + 3] = (uint8_t)(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

int dximg_WritePngGrey(const uint16_t* values, UINT w, UINT h, int bits, std::vector<uint8_t>* out)
{
    if (!values || (bits != 8 && bits != 16) || w < 1 || h < 1 || w > DXIMG_MAX_SIDE || h > DXIMG_MAX_SIDE)
        return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row((size_t)w * (size_t)(bits / 8));
    out->clear();
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return -1;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, w, h, bits, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (UINT y = 0; y < h; y++) {
        for (UINT x = 0; x < w; x++) {
            const uint16_t v = values[(size_t)y * w + x];
            if (bits == 8) {
                // Values too large for 8 bits are clamped, not wrapped: 300 is stored as 255,
                // where a plain cast would give 44.
                row[x] = (uint8_t)(v > 255 ? 255 : v);
            } else {
                row[2 * x] = (uint8_t)(v >> 8); // PNG samples are big-endian
                row[2 * x + 1] = (uint8_t)v;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// ---- JPEG --------------------------------------------------------------------------------
struct JpegError
{
    // Must stay the first member: libjpeg only knows a pointer to mgr, and the handlers cast it
    // back to JpegError to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg's default handler ends the process; this one returns control to the decoder or writer
// instead.
static void JpegExit(j_common_ptr c)
{
    longjmp(((JpegError*)c->err)->jump, 1);
}

static void JpegMessage(j_common_ptr) { }

// libjpeg warns and goes on when the data runs out or is corrupt, filling
// every block that is left: a few hundred bytes that claim sixty megapixels
// then cost seconds. Such a picture is refused at the first of these.
static void JpegWarning(j_common_ptr c, int level)
{
    if (level >= 0) return; // trace messages
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        longjmp(((JpegError*)c->err)->jump, 1);
    default:
        break;
    }
}

int dximg_DecodeJpeg(const uint8_t* data, size_t size, DxImage* out, std::string* err)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Fail(err, "not a JPEG file");
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    std::vector<uint8_t> px, line;
    // jpeg_std_error fills in the whole manager, so the handlers are replaced after it. They must
    // be in place before the create call, which can already report errors.
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegExit;
    jerr.mgr.output_message = JpegMessage;
    jerr.mgr.emit_message = JpegWarning;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(err, "JPEG data is malformed or truncated");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, (unsigned char*)data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width < 1 || cinfo.image_height < 1 || cinfo.image_width > DXIMG_MAX_SIDE
        || cinfo.image_height > DXIMG_MAX_SIDE
        || (uint64_t)cinfo.image_width * cinfo.image_height > DXIMG_MAX_PIXELS) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(err, "JPEG size out of range");
    }
    // jpeg_read_header picks a default output colour space, so this choice has to come after it
    // and before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    UINT w = cinfo.output_width, h = cinfo.output_height;
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(err, "JPEG colour layout not supported");
    }
    // Rows are added as they are decoded: memory a picture claims but whose
    // data runs out early is never touched.
    px.reserve((size_t)w * h * 4);
    line.resize((size_t)w * 3);
    // libjpeg advances output_scanline as it delivers rows, so y is taken before the read to name
    // the row being decoded.
    while (cinfo.output_scanline < h) {
        UINT y = cinfo.output_scanline;
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        px.resize(((size_t)y + 1) * w * 4);
        for (UINT x = 0; x < w; x++) {
            uint8_t* o = &px[((size_t)y * w + x) * 4];
            o[0] = line[3 * x + 2];
            o[1] = line[3 * x + 1];
            o[2] = line[3 * x];
            o[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    dximg_SetArgb(out, w, h, D3DXIFF_JPG, std::move(px));
    return 0;
}

// Alpha is dropped, as the lines handed to libjpeg hold R, G, B only. libjpeg pulls quality into
// the range 1 to 100.
int dximg_WriteJpeg(const uint32_t* argb, UINT w, UINT h, int quality, std::vector<uint8_t>* out)
{
    if (!argb || w < 1 || h < 1 || w > DXIMG_MAX_SIDE || h > DXIMG_MAX_SIDE) return -1;
    jpeg_compress_struct cinfo;
    JpegError jerr;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    std::vector<uint8_t> line((size_t)w * 3);
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegExit;
    jerr.mgr.output_message = JpegMessage;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(mem);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        const uint32_t* src = argb + (size_t)cinfo.next_scanline * w;
        for (UINT x = 0; x < w; x++) {
            line[3 * x] = (uint8_t)(src[x] >> 16);
            line[3 * x + 1] = (uint8_t)(src[x] >> 8);
            line[3 * x + 2] = (uint8_t)src[x];
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // libjpeg may move its buffer as it grows, so mem and memSize are final only after
    // jpeg_finish_compress. Destroying cinfo does not release that buffer, hence the separate
    // free.
    out->assign(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return 0;
}
