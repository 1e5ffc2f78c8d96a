/*
 * Decodes a PNG held in memory into a JUCE ARGB image through libpng, feeding it bytes from a
 * PngMemory cursor via a custom read callback. libpng's error callback longjmps back into
 * whichever of the two setjmp helpers is running, so damaged data makes that helper return false
 * and decode returns an invalid image. The header is read and the 8-bit RGBA transforms are set
 * first. The rows then go into one contiguous buffer and are copied pixel by pixel. Once the read
 * struct exists, it is destroyed on every path.
 */
#include "app/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace
{
    // Caps the pixel buffer at 4096 × 4096 × 4 bytes, which is 64 MiB.
    constexpr png_uint_32 kMaxPngSide = 4096;   // pixels; more is not one of our images

    // A read cursor over the caller's bytes; position never passes size because readPngBytes
    // checks before it copies.
    struct PngMemory
    {
        const unsigned char* data;
        size_t size;
        size_t position;
    };

    void readPngBytes (png_structp png, png_bytep out, png_size_t count)
    {
        auto* memory = static_cast<PngMemory*> (png_get_io_ptr (png));

        // Written as a subtraction so no sum can overflow. png_error does not return here: it
        // reaches pngFailed, which jumps out.
        if (count > memory->size - memory->position)
            png_error (png, "read past the end of the data");

        std::memcpy (out, memory->data + memory->position, count);
        memory->position += count;
    }

    // Jumps back to the setjmp of the helper that is running; the message is dropped, and so are
    // warnings.
    void pngFailed (png_structp png, png_const_charp)    { png_longjmp (png, 1); }
    void pngWarning (png_structp, png_const_charp)       {}

    // Reads the header and asks for 8-bit RGBA rows. Plain locals only: a
    // failure jumps back into this frame.
    bool readPngHeader (png_structp png, png_infop info, png_uint_32* width, png_uint_32* height)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_read_info (png, info);
        *width = png_get_image_width (png, info);
        *height = png_get_image_height (png, info);

        // Palette and low-bit grey are expanded, 16-bit samples are cut to 8, grey becomes RGB,
        // and an opaque 0xff alpha is added where there is none.
        png_set_expand (png);
        png_set_strip_16 (png);
        png_set_gray_to_rgb (png);
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
        png_set_interlace_handling (png);
        png_read_update_info (png, info);
        // Confirms the transforms give 4 bytes per pixel; for example, width 100 must give 400 row
        // bytes.
        return png_get_rowbytes (png, info) == (png_size_t) *width * 4;
    }

    bool readPngRows (png_structp png, png_infop info, png_bytepp rows)
    {
        // Needs its own setjmp, because the jump buffer set in readPngHeader died with that frame.
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_read_image (png, rows);
        png_read_end (png, info);
        return true;
    }
}

juce::Image PngDecoder::decode (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return {};

    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);

    if (png == nullptr)
        return {};

    // May be null; the header read is skipped and destroy is passed no info pointer.
    png_infop info = png_create_info_struct (png);
    PngMemory memory { static_cast<const unsigned char*> (data), numBytes, 0 };
    png_set_read_fn (png, &memory, readPngBytes);

    png_uint_32 width = 0, height = 0;
    juce::Image image;

    if (info != nullptr && readPngHeader (png, info, &width, &height)
        && width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide)
    {
        // The size_t casts keep width × height × 4 from overflowing 32 bits.
        std::vector<png_byte> pixels ((size_t) width * height * 4);
        std::vector<png_bytep> rows (height);

        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + (size_t) y * width * 4;

        if (readPngRows (png, info, rows.data()))
        {
            // The image is built only after every row has been read, so a half-read image is never
            // returned.
            image = juce::Image (juce::Image::ARGB, (int) width, (int) height, false);

            for (png_uint_32 y = 0; y < height; ++y)
                for (png_uint_32 x = 0; x < width; ++x)
                {
                    const auto* p = rows[y] + x * 4;
                    image.setPixelAt ((int) x, (int) y, juce::Colour (p[0], p[1], p[2], p[3]));
                }
        }
    }

    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
