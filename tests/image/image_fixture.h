// Shared helpers of the picture tests: a registry per test, small pictures made
// from pixel lists, and comparisons that show a difference as a picture.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/image/bg.h"
#include "tests/support/pictures.h"
#include "tests/support/registry_scope.h"

class ImageTest : public gear_test::RegistryTest {
protected:
    static ref_ptr<IGBg> MakeBg(int w, int h, bool alpha, std::initializer_list<uint32_t> pixels = {}) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()), S_OK);
        EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
        if (pixels.size() == 1) {
            bg->Fill(*pixels.begin(), nullptr);
        } else if (pixels.size() != 0) {
            EXPECT_EQ(pixels.size(), size_t(w) * size_t(h));
            std::copy(pixels.begin(), pixels.end(), bg->GetBits());
        }
        return bg;
    }
    static std::vector<uint32_t> Pixels(ref_ptr<IGBg>& bg) {
        int w = 0, h = 0;
        bg->GetWidthHeight(&w, &h);
        return std::vector<uint32_t>(bg->GetBitsConst(), bg->GetBitsConst() + size_t(w) * size_t(h));
    }
    // The picture's pixels equal want; a difference is written out as a picture.
    static ::testing::AssertionResult SamePicture(ref_ptr<IGBg>& bg, const std::vector<uint32_t>& want) {
        int w = 0, h = 0;
        bg->GetWidthHeight(&w, &h);
        return gear_test::SamePixels(Pixels(bg), want, w, h);
    }
};
