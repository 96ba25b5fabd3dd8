// Base types, handles and message-parameter packing shared by every layer.
// Owned by os/; included by all modules; the types mirror the widths the program's records rely on.
// Thread-neutral: plain definitions only.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t  BYTE;
typedef std::uint8_t  UCHAR;
typedef char          CHAR;
typedef std::int16_t  SHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t  LONG;
typedef std::uint32_t ULONG;
typedef ULONG         BOOL;
typedef char*         PSZ;
typedef const char*   PCSZ;
typedef const char*   PCCH;
typedef BYTE*         PBYTE;
typedef SHORT*        PSHORT;
typedef USHORT*       PUSHORT;
typedef LONG*         PLONG;
typedef ULONG*        PULONG;
typedef void*         PVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are 32-bit values that index tables kept inside os/; 0 is no handle.
typedef ULONG  LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HDC;
typedef LHANDLE HPS;
typedef ULONG  HMODULE;
typedef USHORT HVPS;
typedef USHORT HFILE;
typedef USHORT SEL;
typedef USHORT TID;

#define NULLHANDLE   ((LHANDLE)0)
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT  ((HWND)2)

// Message parameters and results carry either packed 16-bit words or a pointer.
typedef void* MPARAM;
typedef void* MRESULT;
typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define MPVOID                ((MPARAM)nullptr)
#define MPFROMP(p)            ((MPARAM)(p))
#define MPFROMHWND(h)         ((MPARAM)(std::uintptr_t)(ULONG)(h))
#define MPFROMCHAR(c)         ((MPARAM)(std::uintptr_t)(UCHAR)(c))
#define MPFROMSHORT(s)        ((MPARAM)(std::uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2)  ((MPARAM)(std::uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define MPFROMLONG(l)         ((MPARAM)(std::uintptr_t)(ULONG)(l))
#define PVOIDFROMMP(mp)       ((void*)(mp))
#define HWNDFROMMP(mp)        ((HWND)(std::uintptr_t)(mp))
#define CHAR1FROMMP(mp)       ((UCHAR)(std::uintptr_t)(mp))
#define SHORT1FROMMP(mp)      ((USHORT)(std::uintptr_t)(mp))
#define SHORT2FROMMP(mp)      ((USHORT)((ULONG)(std::uintptr_t)(mp) >> 16))
#define LONGFROMMP(mp)        ((ULONG)(std::uintptr_t)(mp))

#define MRFROMSHORT(s)        ((MRESULT)(std::uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2)  ((MRESULT)(std::uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define MRFROMLONG(l)         ((MRESULT)(std::uintptr_t)(ULONG)(l))
#define MRFROMP(p)            ((MRESULT)(p))
#define SHORT1FROMMR(mr)      ((USHORT)(std::uintptr_t)(mr))
#define SHORT2FROMMR(mr)      ((USHORT)((ULONG)(std::uintptr_t)(mr) >> 16))
#define LONGFROMMR(mr)        ((ULONG)(std::uintptr_t)(mr))

// Status codes returned by the services (0 is success).
#define NO_ERROR                 0
#define ERROR_FILE_NOT_FOUND     2
#define ERROR_PATH_NOT_FOUND     3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED      5
#define ERROR_INVALID_HANDLE     6
#define ERROR_NOT_ENOUGH_MEMORY  8
#define ERROR_WRITE_FAULT        29
#define ERROR_READ_FAULT         30
#define ERROR_GEN_FAILURE        31
#define ERROR_INVALID_PARAMETER  87
#define ERROR_INTERRUPT          95
#define ERROR_SEM_TIMEOUT        121
#define ERROR_INVALID_FUNCTION   1
#define ERROR_BAD_UNIT           20
#define ERROR_NOT_READY          21
#define ERROR_DEVICE_IN_USE      99
