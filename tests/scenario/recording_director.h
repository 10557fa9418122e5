// A director that shows nothing: it records what the player hands it (pages, labels,
// commands, menus) and answers menus from a script of choices.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_player.h"
#include "platform/text_encoding.h"

namespace sctest {

class RecordingDirector final : public GearUnknownImpl<IGScDirector> {
public:
    HRESULT Begin(IGScPlayer* p) override {
        player = p;
        events.push_back("begin");
        return S_OK;
    }
    HRESULT End() override {
        events.push_back("end");
        return S_OK;
    }
    GEAR_SC_SEQ_RESULT ShowPage() override {
        IGCDBNode* page = player->GetCurrentPage();
        ref_ptr<IGCDBNode> copy(new GearCDBNode());
        copy->CopyFrom(page);
        pages.push_back(copy);
        ref_ptr<IGCDBNode> before(new GearCDBNode());
        if (IGCDBNode* previous = player->GetPreviousPage()) before->CopyFrom(previous);
        previousPages.push_back(before);
        events.push_back("page:" + Text(page, "text/text"));
        if (onPage) onPage(Text(page, "text/text"));
        return pageAnswer;
    }
    HRESULT OnEnterLabel(const char* label) override {
        events.push_back(std::string("label:") + label);
        return S_OK;
    }
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode* page, bool checkOnly) override {
        events.push_back(std::string(checkOnly ? "check:" : "cmd:") + Text(page, "sequence/command"));
        return commandAnswer;
    }
    int32_t ShowMenu(IGCDBNode* menu) override {
        ref_ptr<IGCDBNode> copy(new GearCDBNode());
        copy->CopyFrom(menu);
        menus.push_back(copy);
        events.push_back("menu");
        if (onMenu) onMenu();
        if (choices.empty()) return menuAnswer;
        menu->CreateLong("result/id")->SetValue(choices.front());
        choices.pop_front();
        return 1;
    }
    HRESULT ShowHistory(IGCDBNode*, int32_t) override { return S_OK; }
    HRESULT SaveState(IGCDBNode*) override { return S_OK; }
    HRESULT UpdateSetting() override { return S_OK; }
    // Traces what the script asks for, as a director's page check would report it.
    HRESULT CheckPage(IGScPlayer* p, IGCDBNode* page) override {
        events.push_back("checkpage:" + Text(page, "text/text"));
        if (!pageProblem.empty() && Text(page, "text/text").find(pageProblem) != std::string::npos)
            p->Trace(plat::Utf8ToCp932("page problem: " + pageProblem).c_str());
        return S_OK;
    }

    // A page's or menu's text value, as UTF-8.
    static std::string Text(IGCDBNode* node, const char* path) {
        IGCDBDataString* value = node ? node->FindString(path) : nullptr;
        return value ? plat::Cp932ToUtf8(value->GetValue()) : "";
    }
    static int32_t Long(IGCDBNode* node, const char* path, int32_t missing = -1) {
        IGCDBDataLong* value = node ? node->FindLong(path) : nullptr;
        return value ? value->GetValue() : missing;
    }
    // The texts of the pages shown, in order.
    std::vector<std::string> PageTexts() {
        std::vector<std::string> texts;
        for (auto page : pages) texts.push_back(Text(page.Get(), "text/text"));
        return texts;
    }

    IGScPlayer* player = nullptr;
    std::vector<std::string> events;
    std::vector<ref_ptr<IGCDBNode>> pages;
    std::vector<ref_ptr<IGCDBNode>> previousPages;
    std::vector<ref_ptr<IGCDBNode>> menus;
    std::deque<int32_t> choices;
    GEAR_SC_SEQ_RESULT pageAnswer = GEAR_SC_SEQ_DONE;
    GEAR_SC_SEQ_RESULT commandAnswer = GEAR_SC_SEQ_DONE;
    int32_t menuAnswer = GEAR_SC_SEQ_END;
    // Runs inside every page display with the page's text, as a page's effects would.
    std::function<void(const std::string&)> onPage;
    // Runs while a menu is shown, before it is answered (a save made at the choice).
    std::function<void()> onMenu;
    // A page whose text holds this (UTF-8) gets a traced problem from CheckPage.
    std::string pageProblem;
};

}  // namespace sctest
