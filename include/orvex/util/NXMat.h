/// @file
/// An image over driver memory for kernel code.
#ifndef ORVEX_NXMAT_H
#define ORVEX_NXMAT_H

#include <cstdint>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/orvex_results.h"
#include "orvex/orvex_visibility.h"

/// Element types of a matrix.
enum MAT_DataType : int32_t {
    MAT_NONE = -1,  ///< an empty matrix
    MAT_U8 = 0,     ///< unsigned 8-bit
    MAT_S8 = 1,     ///< signed 8-bit
    MAT_U16 = 2,    ///< unsigned 16-bit
    MAT_S16 = 3,    ///< signed 16-bit
    MAT_U32 = 4,    ///< unsigned 32-bit
    MAT_S32 = 5,    ///< signed 32-bit
    MAT_U64 = 6,    ///< unsigned 64-bit
    MAT_S64 = 7,    ///< signed 64-bit
    MAT_F16 = 8,    ///< 16-bit float
    MAT_F32 = 9,    ///< 32-bit float
};

/// An image over driver memory for kernel code: channels (planes), rows, a
/// row stride in elements and an element type. A matrix either owns its
/// buffer (allocated with MallocAlign, freed with FreeAlign) or borrows it:
/// a caller's address or a host buffer handle. For a borrowed address it
/// records the byte offset inside its registered driver buffer, which GPU
/// users add to the memory object they get for that buffer.
///
/// Not synchronised: one thread at a time may change a matrix.
class ORVEX_EXPORT NXMat {
public:
    /// An empty matrix (MAT_NONE, no buffer).
    NXMat();
    /// Records the shape; allocates nothing.
    NXMat(int channel, int height, int width, int stride, MAT_DataType type);
    /// Borrows `data`, recording its offset in its registered buffer.
    NXMat(void *data, int channel, int height, int width, int stride, MAT_DataType type);
    /// A copy is a view of the same buffer and never frees it.
    NXMat(const NXMat &other);
    /// Becomes a view of `other`'s buffer. A buffer this matrix owns is
    /// freed first, unless `other`'s data lies inside it: then this matrix
    /// keeps owning it.
    NXMat &operator=(const NXMat &other);
    /// Frees an owned buffer.
    ~NXMat();

    /// Allocates an owned buffer for the recorded shape, freeing an owned
    /// one first.
    /// @return ORVEX_OK, ORVEX_MAT_BAD_DIMENSIONS for a dimension below 1,
    ///         ORVEX_MAT_ALLOC_FAILED when the allocation failed.
    int Create();
    /// Records the shape, then Create().
    int Create(int channel, int height, int width, int stride, MAT_DataType type);
    /// Wraps `data`; unless `borrowed`, the matrix takes it over and frees it
    /// with FreeAlign, so it must come from MallocAlign. Always ORVEX_OK.
    int Create(void *data, int channel, int height, int width, int stride, MAT_DataType type, bool borrowed);
    /// Wraps the handle's buffer, never owned. `ibuf` must not be null.
    /// Always ORVEX_OK.
    int Create(nxa_ibuf *ibuf, int channel, int height, int width, int stride, MAT_DataType type);
    /// Frees an owned buffer; keeps the shape so that Create() can allocate it again.
    void Release();

    /// Bytes per element; 0 for anything that is not a data type.
    static int SizeOfMatData(MAT_DataType type);

    int Height();           ///< rows
    int Width();            ///< elements per row
    int Stride();           ///< elements from one row to the next
    int Channel();          ///< channels (planes)
    int GetBufferOffset();  ///< bufferOffset
    int GetDataSize();      ///< dataSize
    bool IsEmpty();         ///< true when there is no buffer

    void *data;            ///< the first element; null when empty
    int32_t dataSize;      ///< channel x height x stride x element size
    nxa_ibuf *ibuf;        ///< set only when created from a handle
    MAT_DataType type;     ///< the element type
    int32_t channel;       ///< channels (planes)
    int32_t height;        ///< rows
    int32_t width;         ///< elements per row
    int32_t stride;        ///< in elements
    int32_t bufferOffset;  ///< byte offset of data in its registered buffer
    bool borrowed;         ///< the buffer is not freed by this matrix

private:
    void SetShape(int c, int h, int w, int s, MAT_DataType t);
    void FreeOwned();
    bool DropUnlessInside(const void *next);
};

#endif
