// Reads arbitrary bytes as a sequence of archive records of float and double arrays and complex
// vectors: each record is read or refused with a framework exception, never a crash, a read
// outside the data or an allocation sized by a count the data does not back.
#include "tesk/ComplexVector.h"
#include "tesk/DataCube.h"
#include "tesk/DataVector.h"
#include "tesk/FloatArray.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load, 64);
    try {
        for (int i = 0; i < 16; ++i) {
            BYTE kind;
            archive >> kind;
            switch (kind % 4) {
            case 0: {
                CFloatArray array;
                array.Serialize(archive);
                break;
            }
            case 1: {
                CDoubleArray array;
                array.Serialize(archive);
                break;
            }
            case 2: {
                CComplexVector vector;
                vector.Serialize(archive);
                if (vector.GetSize() >= 2 && (vector.GetSize() & (vector.GetSize() - 1)) == 0)
                    vector.FFT().IFFT();
                break;
            }
            default: {
                // A cube read as its shape and samples, then walked by a vector over each face.
                BYTE columns, faces;
                archive >> columns >> faces;
                TInstancePtr<CFloatDataCube> cube = new CFloatDataCube;
                cube->m_array.Serialize(archive);
                const int perFace = (columns % 4 + 1) * (faces % 4 + 1);
                cube->m_nSize[0] = cube->m_array.GetSize() / perFace;
                cube->m_nSize[1] = columns % 4 + 1;
                cube->m_nSize[2] = faces % 4 + 1;
                cube->SetRange(0, 0.0f, 1000.0f);
                for (int face = 0; face < cube->m_nSize[2]; ++face) {
                    for (int column = -1; column < cube->m_nSize[1]; ++column) {
                        CDataVector vector(cube.get(), column, face);
                        for (int s = 0; s < vector.GetSize(); ++s)
                            vector.Next();
                        vector.GetUpperBound();
                    }
                }
                if (cube->GetAccessCount() != 0)
                    __builtin_trap();
                break;
            }
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
