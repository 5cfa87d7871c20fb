/*
 * Gives the link a USB transport over libusb and lists the attached devices for a chooser. Opening
 * finds the first device with the configured ids, turns the two configured pipe names into bulk
 * endpoint addresses, and claims the interface; reads and writes then use the stored handle and
 * addresses until the port is closed. The device search makes the libusb context on first use, and
 * the backend keeps it until its destructor. The listing function works apart from this, with a
 * context of its own.
 */
#include "link/UsbBackend.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <libusb.h>

// Turns a pipe name into an endpoint address, or -1 when it names no bulk endpoint of the wanted
// direction. With endpoints 0x81 and 0x02, both bulk, "PIPE1" for output takes index 1 and gives
// 0x02; for input it gives -1, as 0x02 lacks the direction bit. "0x81" is matched by address
// instead of position.
int ResolveUsbPipe(const std::string& name, std::span<const UsbEndpoint> endpoints, bool input)
{
    const auto usable = [input](const UsbEndpoint& endpoint) {
        // The low two bits of the attributes hold the transfer type; the higher bits must not
        // affect the comparison.
        return (endpoint.attributes & 0x3) == LIBUSB_TRANSFER_TYPE_BULK &&
               ((endpoint.address & LIBUSB_ENDPOINT_IN) != 0) == input;
    };
    const auto number = [](const std::string& text, int base, long* value) {
        if (text.empty())
            return false;
        char* end = nullptr;
        *value = std::strtol(text.c_str(), &end, base);
        // The whole text must be digits: "PIPE1x" stops at the x and is refused.
        return *end == '\0' && *value >= 0;
    };
    long value = 0;
    if (name.size() > 4 && name.compare(0, 4, "PIPE") == 0 && number(name.substr(4), 10, &value)) {
        // The index counts from 0 over all endpoints of the interface, bulk or not, so a name
        // keeps its meaning whatever the direction asked for.
        if (value >= static_cast<long>(endpoints.size()) || !usable(endpoints[value]))
            return -1;
        return endpoints[value].address;
    }
    if (name.size() > 2 && (name.compare(0, 2, "0x") == 0 || name.compare(0, 2, "0X") == 0) &&
        number(name.substr(2), 16, &value)) {
        for (const UsbEndpoint& endpoint : endpoints)
            if (endpoint.address == value && usable(endpoint))
                return endpoint.address;
    }
    return -1;
}

namespace {

// libusb takes a time-out of 0 as "wait for ever".
unsigned int LibUsbTimeout(DWORD timeoutMs)
{
    // A zero time-out becomes 1 ms, the shortest wait libusb can express, so a poll cannot block
    // the link thread.
    return timeoutMs == 0 ? 1u : static_cast<unsigned int>(timeoutMs);
}

class LibUsbBackend : public UsbBackend
{
public:
    ~LibUsbBackend() override
    {
        Close();
        // The context goes last: the handle closed above belongs to it.
        if (m_pContext != nullptr)
            libusb_exit(m_pContext);
    }

    // Returns the device's path, or an empty string on failure. An empty string with no problem
    // text means that no matching device was found; with a text, a device was there but could not
    // be used.
    std::string Open(const UsbDeviceSettings& settings) override
    {
        Close();
        m_strProblem.clear();
        libusb_device* device = Find(settings);
        if (device == nullptr)
            return {};
        std::string name;
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(device, &handle);
        if (opened != 0)
            m_strProblem = libusb_strerror(static_cast<libusb_error>(opened));
        if (opened == 0) {
            int in = -1;
            int out = -1;
            Endpoints(device, settings, &in, &out);
            // Must come before the claim, since it is the claim that then detaches a kernel driver
            // holding the interface. The result is ignored because some platforms do not support
            // this.
            libusb_set_auto_detach_kernel_driver(handle, 1);
            if (in >= 0 && out >= 0 && libusb_claim_interface(handle, settings.nInterface) == 0) {
                m_pHandle = handle;
                m_nInterface = settings.nInterface;
                m_byIn = static_cast<unsigned char>(in);
                m_byOut = static_cast<unsigned char>(out);
                char path[64];
                // Bus 1, address 7 gives "/dev/bus/usb/001/007".
                std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u",
                              libusb_get_bus_number(device), libusb_get_device_address(device));
                name = path;
            } else {
                m_strProblem = in < 0 || out < 0 ? "it has not the link's two bulk pipes"
                                                 : "its interface is in use";
                libusb_close(handle);
            }
        }
        // Drops the reference that Find took; an open handle holds its own.
        libusb_unref_device(device);
        return name;
    }

    std::string OpenProblem() const override { return m_strProblem; }

    void Close() override
    {
        if (m_pHandle == nullptr)
            return;
        libusb_release_interface(m_pHandle, m_nInterface);
        libusb_close(m_pHandle);
        // The null handle makes a repeated Close do nothing and later reads and writes fail at
        // once.
        m_pHandle = nullptr;
    }

    // Present means that the device can be opened, not just that it is listed. The trial handle is
    // separate from the link's own and claims no interface.
    bool IsPresent(const UsbDeviceSettings& settings) override
    {
        libusb_device* device = Find(settings);
        if (device == nullptr)
            return false;
        libusb_device_handle* handle = nullptr;
        const bool opened = libusb_open(device, &handle) == 0;
        if (opened)
            libusb_close(handle);
        libusb_unref_device(device);
        return opened;
    }

    DWORD Read(BYTE* buffer, int size, int* got, DWORD timeoutMs) override
    {
        *got = 0;
        if (m_pHandle == nullptr)
            return kFailed;
        // A transfer that times out may still have moved some bytes, so got can be above zero
        // along with kTimeout.
        const int result =
            libusb_bulk_transfer(m_pHandle, m_byIn, buffer, size, got, LibUsbTimeout(timeoutMs));
        if (result == 0)
            return kOk;
        return result == LIBUSB_ERROR_TIMEOUT ? kTimeout : kFailed;
    }

    DWORD Write(const BYTE* data, int size, int* done, DWORD timeoutMs) override
    {
        *done = 0;
        if (m_pHandle == nullptr)
            return kFailed;
        // libusb does not change what it sends.
        const int result = libusb_bulk_transfer(m_pHandle, m_byOut, const_cast<BYTE*>(data), size,
                                                done, LibUsbTimeout(timeoutMs));
        if (result == 0)
            return kOk;
        return result == LIBUSB_ERROR_TIMEOUT ? kTimeout : kFailed;
    }

    void ClearInput() override
    {
        if (m_pHandle != nullptr)
            (void)libusb_clear_halt(m_pHandle, m_byIn);
    }

private:
    libusb_context* Context()
    {
        // Keeps two first calls on different threads from each making a context. A failed start
        // leaves null, so the next call tries again.
        std::lock_guard<std::mutex> lock(m_contextMutex);
        if (m_pContext == nullptr && libusb_init(&m_pContext) != 0)
            m_pContext = nullptr;
        return m_pContext;
    }

    // The first attached device with the ids, with a reference of its own; or null.
    libusb_device* Find(const UsbDeviceSettings& settings)
    {
        libusb_context* context = Context();
        if (context == nullptr)
            return nullptr;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count && found == nullptr; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 &&
                descriptor.idVendor == settings.nVendorId &&
                descriptor.idProduct == settings.nProductId)
                found = libusb_ref_device(list[i]);
        }
        // Freeing with 1 drops the list's reference on every device; the found one survives
        // through the extra reference taken in the loop.
        if (count >= 0)
            libusb_free_device_list(list, 1);
        return found;
    }

    // Leaves in and out unchanged when the configuration cannot be read or lacks the interface, so
    // the -1 set by Open then stands for a missing pipe.
    static void Endpoints(libusb_device* device, const UsbDeviceSettings& settings, int* in,
                          int* out)
    {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0)
            return;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& interface = config->interface[i];
            if (interface.num_altsetting < 1 ||
                interface.altsetting[0].bInterfaceNumber != settings.nInterface)
                continue;
            // Only the first alternate setting is looked at; Open does not select another.
            const libusb_interface_descriptor& setting = interface.altsetting[0];
            std::vector<UsbEndpoint> endpoints;
            for (int e = 0; e < setting.bNumEndpoints; ++e)
                endpoints.push_back(
                    {setting.endpoint[e].bEndpointAddress, setting.endpoint[e].bmAttributes});
            *in = ResolveUsbPipe(settings.strInPipe, endpoints, true);
            *out = ResolveUsbPipe(settings.strOutPipe, endpoints, false);
        }
        libusb_free_config_descriptor(config);
    }

    std::mutex m_contextMutex;
    libusb_context* m_pContext = nullptr;
    std::string m_strProblem;                  // link thread only
    libusb_device_handle* m_pHandle = nullptr; // link thread only
    int m_nInterface = 0;
    unsigned char m_byIn = 0;
    unsigned char m_byOut = 0;
};

} // namespace

// Hubs are left out. The result holds copied values only, so it outlives the context closed at the
// end. A libusb failure gives an empty list.
std::vector<UsbDeviceInfo> ListUsbDevices()
{
    std::vector<UsbDeviceInfo> devices;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return devices;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            descriptor.bDeviceClass == LIBUSB_CLASS_HUB)
            continue;
        UsbDeviceInfo info;
        info.nVendorId = descriptor.idVendor;
        info.nProductId = descriptor.idProduct;
        info.nBus = libusb_get_bus_number(list[i]);
        info.nAddress = libusb_get_device_address(list[i]);
        // The names need the device opened; without the right to, the ids must do.
        libusb_device_handle* handle = nullptr;
        if (libusb_open(list[i], &handle) == 0) {
            for (uint8_t index : {descriptor.iManufacturer, descriptor.iProduct}) {
                // Zeroed and read one byte short, so the text always ends in a null. Index 0 means
                // that the device has no such string.
                unsigned char text[128] = {};
                if (index == 0 ||
                    libusb_get_string_descriptor_ascii(handle, index, text, sizeof text - 1) <= 0)
                    continue;
                if (!info.strDescription.empty())
                    info.strDescription += ' ';
                info.strDescription += reinterpret_cast<const char*>(text);
            }
            libusb_close(handle);
        }
        devices.push_back(std::move(info));
    }
    // A negative count is an error code, and there is no list to free.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(context);
    return devices;
}

std::unique_ptr<UsbBackend> MakeLibUsbBackend()
{
    return std::make_unique<LibUsbBackend>();
}
