#pragma once

// Calls of interrupt 21h, the DOS services. The program is a tiny-model
// .COM: one segment for code, data and stack, so a pointer's offset is its
// address for DOS (DS:DX, DS:SI, ES:BX all name the same segment).

#include <cstddef>
#include <cstdint>

namespace platform::dos {

struct Registers {
  std::uint16_t ax;
  std::uint16_t bx;
  std::uint16_t cx;
  std::uint16_t dx;
  std::uint16_t si;
  std::uint16_t di;
};

// Runs the service in ah with the registers given; they come back as DOS
// left them. True when DOS set the carry flag: the call failed, and ax holds
// the error code.
inline bool call_dos(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return carry;
}

// The offset of an object of the program's segment, as DOS takes it.
inline std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

inline constexpr std::uint16_t service(std::uint8_t function, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>(function << 8 | al);
}

inline constexpr std::uint16_t standard_output = 1;
inline constexpr std::uint16_t standard_error = 2;

// Writes the bytes to the handle (40h): the count DOS took, fewer on a full
// disk, or minus DOS's error code when it refused them.
inline long write_handle(std::uint16_t handle, const char* bytes, std::size_t size) {
  Registers r{service(0x40), handle, static_cast<std::uint16_t>(size), offset_of(bytes), 0, 0};
  return call_dos(r) ? -long{r.ax} : long{r.ax};
}

// IOCTL 4400h: the device information word of a handle, 0 when DOS refuses
// it. Bit 7 says the handle is a device.
inline constexpr std::uint16_t device_bit = 0x80;
inline std::uint16_t device_information(std::uint16_t handle) {
  Registers r{service(0x44, 0x00), handle, 0, 0, 0, 0};
  return call_dos(r) ? 0 : r.dx;
}

inline bool is_device(std::uint16_t handle) {
  return (device_information(handle) & device_bit) != 0;
}

}  // namespace platform::dos
