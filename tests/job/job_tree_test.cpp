#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/ref_ptr.h"
#include "engine/job/root_job.h"
#include "platform/message_box.h"
#include "tests/support/registry_scope.h"

namespace {

// A job that writes what happens to it into a shared log.
class LogJob : public GearJob {
public:
    LogJob(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void OnAttach() override {
        log_->push_back("attach " + name_);
        if (onAttach) onAttach(this);
    }
    void OnDetach() override { log_->push_back("detach " + name_); }
    void Step() override {
        log_->push_back("step " + name_);
        if (onStep) onStep(this);
    }
    std::function<void(LogJob*)> onStep;
    std::function<void(LogJob*)> onAttach;
    const std::string& name() const { return name_; }
    std::vector<std::string>& log() { return *log_; }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class JobTree : public ::testing::Test {
protected:
    void SetUp() override { root = ref_ptr<GearRootJob>(new GearRootJob()); }
    // The step hooks capture the test's locals: drop them before the tree goes.
    void TearDown() override {
        for (auto& job : held) job->onStep = job->onAttach = nullptr;
        root->DetachAll();
    }

    // A job kept alive by the test.
    LogJob* Make(const std::string& name) {
        held.emplace_back(new LogJob(name, &log));
        return held.back().Get();
    }
    // One added under parent with that key.
    LogJob* MakeUnder(GearJob* parent, const std::string& name, int key) {
        LogJob* job = Make(name);
        parent->AddChild(job, key);
        return job;
    }
    static std::vector<std::string> Names(GearJob* parent, bool reverse = false) {
        std::vector<std::string> out;
        GearJobEnum* e = reverse ? parent->EnumReverseBegin() : parent->EnumBegin();
        while (GearJob* c = reverse ? parent->EnumReverseNext(e) : parent->EnumNext(e))
            out.push_back(static_cast<LogJob*>(c)->name());
        reverse ? parent->EnumReverseEnd(e) : parent->EnumEnd(e);
        return out;
    }

    std::vector<std::string> log;
    std::vector<ref_ptr<LogJob>> held;
    ref_ptr<GearRootJob> root;
};

using V = std::vector<std::string>;

TEST_F(JobTree, ChildrenGoByKeyAndEqualKeysInInsertionOrderBothWays) {
    GearJob* parent = Make("p");  // not attached: links at once
    parent->AddChild(Make("b1"), 5);
    parent->AddChild(Make("a"), 1);
    parent->AddChild(Make("b2"), 5);
    parent->AddChild(Make("c"), 9);
    parent->AddChild(Make("b3"), 5);
    EXPECT_EQ(Names(parent), (V{"a", "b1", "b2", "b3", "c"}));
    EXPECT_EQ(Names(parent, true), (V{"c", "b3", "b2", "b1", "a"}));
    // A re-keyed child goes after the children that already have its new key.
    LogJob* a = held[2].Get();
    a->GetParent()->AddChild(a, 5);
    EXPECT_EQ(Names(parent), (V{"b1", "b2", "b3", "a", "c"}));
}

TEST_F(JobTree, AttachedAdditionsWaitForTheFlushAndAttachPreOrder) {
    LogJob* a = Make("a");
    LogJob* b = Make("b");
    a->AddChild(b, 0);  // a hangs nowhere: b is linked now, nothing attached
    root->AddChild(a, 0);
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(a->GetParent(), root.Get());  // the parent is known at once
    EXPECT_TRUE(log.empty());
    root->RunFrame();
    EXPECT_EQ(a->GetRoot(), root.Get());
    EXPECT_EQ(b->GetRoot(), root.Get());
    EXPECT_EQ(log, (V{"attach a", "attach b", "step a", "step b"}));
}

TEST_F(JobTree, AddThenDetachBeforeTheFlushCancelsWithoutCallbacks) {
    LogJob* a = Make("a");
    root->AddChild(a, 3);
    a->Detach();
    root->RunFrame();
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_TRUE(log.empty());
    // The cancelled job hangs nowhere and can be added again, elsewhere and with another key.
    EXPECT_EQ(a->GetParent(), nullptr);
    LogJob* other = Make("other");
    root->AddChild(other, 0);
    root->RunFrame();
    other->AddChild(a, 7);
    root->RunFrame();
    EXPECT_EQ(a->GetParent(), other);
    EXPECT_EQ(a->GetKey(), 7);
    EXPECT_EQ(Names(other), (V{"a"}));
    EXPECT_EQ(root->ChildCount(), 1u);
}

TEST_F(JobTree, UnreferencedChildIsPrunedWithOnDetachResidentOneStays) {
    auto* loose = new LogJob("loose", &log);
    auto* resident = new LogJob("resident", &log);
    resident->SetResident();
    root->AddChild(loose, 0);
    root->AddChild(resident, 1);
    root->RunFrame();  // linked, attached and stepped; only the tree holds them now
    EXPECT_EQ(log, (V{"attach loose", "attach resident", "step loose", "step resident"}));
    log.clear();
    root->RunFrame();
    EXPECT_EQ(root->ChildCount(), 1u);
    EXPECT_EQ(log, (V{"detach loose", "step resident"}));
}

// Frames of a tree whose shape stays walk it from the last walk's list: whatever changes
// between frames shows in the next one.
TEST_F(JobTree, ASteadyTreeStillSeesEveryChangeInTheNextFrame) {
    LogJob* a = MakeUnder(root.Get(), "a", 0);
    LogJob* a1 = MakeUnder(a, "a1", 0);
    ref_ptr<LogJob> b(new LogJob("b", &log));
    root->AddChild(b.Get(), 1);
    auto steady = [&] {
        root->RunFrame();
        root->RunFrame();
        root->RunFrame();
        log.clear();
    };
    steady();
    LogJob* c = MakeUnder(a1, "c", 0);
    root->RunFrame();
    EXPECT_EQ(log, (V{"step a", "step a1", "attach c", "step c", "step b"})) << "added";
    steady();
    root->AddChild(b.Get(), -1);
    root->RunFrame();
    EXPECT_EQ(log, (V{"step b", "step a", "step a1", "step c"})) << "re-keyed";
    steady();
    c->Detach();
    root->RunFrame();
    EXPECT_EQ(log, (V{"step b", "step a", "step a1", "detach c"})) << "detached";
    steady();
    b.Release();  // the tree alone holds it now
    root->RunFrame();
    EXPECT_EQ(log, (V{"detach b", "step a", "step a1"})) << "let go of";
    steady();
    a1->SetFlags(GEAR_JOB_DRAW);
    root->RunFrame();
    ASSERT_EQ(root->DrawList().size(), 1u) << "flags";
    EXPECT_EQ(root->DrawList()[0].job, a1);
}

// A step that changes the shape of a steady tree: every job is stepped once in the frame,
// whatever moved where, and the frame's lists follow the tree as it stands.
TEST_F(JobTree, StepThatReshapesASteadyTreeStepsEachJobOnceAndListsInTreeOrder) {
    LogJob* a = MakeUnder(root.Get(), "a", 0);
    LogJob* b = MakeUnder(root.Get(), "b", 1);
    LogJob* c = MakeUnder(root.Get(), "c", 2);
    LogJob* x = Make("x");
    for (LogJob* job : {a, b, c, x}) job->SetFlags(GEAR_JOB_DRAW);
    for (int i = 0; i < 3; ++i) root->RunFrame();
    b->onStep = [&](LogJob* self) {
        if (x->HasParent()) return;
        root->AddChild(c, -1);  // ahead of a, behind the walk
        self->AddChild(x, 0);   // linked by b's own flush
    };
    log.clear();
    root->RunFrame();
    // The rest of the frame goes in the tree's new order.
    EXPECT_EQ(log, (V{"step a", "step b", "attach x", "step c", "step x"}));
    std::vector<GearJob*> drawn;
    for (const GearJobListEntry& e : root->DrawList()) drawn.push_back(e.job);
    EXPECT_EQ(drawn, (std::vector<GearJob*>{c, a, b, x}));
    ASSERT_EQ(root->DrawTargetStack().size(), 1u);
    EXPECT_EQ(root->DrawTargetStack()[0].last, 3);
    log.clear();
    root->RunFrame();
    EXPECT_EQ(log, (V{"step c", "step a", "step b", "step x"}));
}

// A job that its own step lets go of is held by the walk alone until the step ends: the
// next frame drops it, as it drops any job let go of between frames.
TEST_F(JobTree, JobLetGoOfDuringItsOwnStepGoesTheNextFrame) {
    ref_ptr<LogJob> gone(new LogJob("gone", &log));
    MakeUnder(root.Get(), "stays", 1);
    root->AddChild(gone.Get(), 0);
    for (int i = 0; i < 3; ++i) root->RunFrame();
    LogJob* going = gone.Get();
    going->onStep = [&](LogJob*) {
        if (gone.Get()) gone.Release();
    };
    log.clear();
    root->RunFrame();
    root->RunFrame();
    EXPECT_EQ(log, (V{"step gone", "step stays", "detach gone", "step stays"}));
    EXPECT_EQ(root->ChildCount(), 1u);
}

// A leaf that works only when given work, and rests between: its step logs the work it
// does, so a walk that passes it by while it rests logs the same as one that steps it.
class WorkJob : public LogJob {
public:
    using LogJob::LogJob;
    void Give() {
        ++work_;
        WakeInWalk();
    }
    void Step() override {
        ++steps;
        if (work_ > 0) log().push_back("work " + name() + " " + std::to_string(work_));
        work_ = 0;
        RestInWalk();
    }
    GearFrameDue FrameDue() override { return GearFrameDue::None(); }
    int steps = 0;

private:
    int work_ = 0;
};

// Each way a resting job is woken (from outside, from a step ahead of it or behind it in
// the walk, with the tree reshaped in the same step, by flags or a child) does what a walk
// that steps every job every frame does, frame by frame; between, the walk passes it by.
TEST(JobRest, ARestingJobIsPassedByAndWokenAsAWalkOfEveryJobSteps) {
    struct Case {
        const char* what;
        // Before the frame, or in the step of "ahead" (keyed before the job) or "behind".
        std::function<void(WorkJob* job, LogJob* ahead, LogJob* behind, LogJob* spare)> wake;
        bool inStep;
        const char* shows;  // a line of the log that shows the wake took; null: the job is drawn
    };
    const std::vector<Case> cases = {
        {"from outside", [](WorkJob* job, LogJob*, LogJob*, LogJob*) { job->Give(); }, false, "work job 1"},
        {"ahead of it", [](WorkJob* job, LogJob*, LogJob*, LogJob*) { job->Give(); }, true, "work job 1"},
        {"behind it", [](WorkJob* job, LogJob*, LogJob*, LogJob*) { job->Give(); }, true, "work job 1"},
        {"behind it, reshaping",
         [](WorkJob* job, LogJob*, LogJob* behind, LogJob* spare) {
             job->Give();
             behind->AddChild(spare, 0);
         },
         true, "work job 1"},
        {"by flags", [](WorkJob* job, LogJob*, LogJob*, LogJob*) { job->SetFlags(GEAR_JOB_DRAW); }, false, nullptr},
        {"by a child", [](WorkJob* job, LogJob*, LogJob*, LogJob* spare) { job->AddChild(spare, 0); }, false,
         "step spare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> logs[2];
        int steps[2] = {0, 0};
        size_t drawn[2] = {0, 0};
        for (const bool honoured : {true, false}) {
            GearRootJob::SetRestsHonoured(honoured);
            std::vector<std::string>& log = logs[honoured ? 0 : 1];
            ref_ptr<GearRootJob> root(new GearRootJob());
            ref_ptr<LogJob> ahead(new LogJob("ahead", &log));
            ref_ptr<WorkJob> job(new WorkJob("job", &log));
            ref_ptr<LogJob> behind(new LogJob("behind", &log));
            ref_ptr<LogJob> spare(new LogJob("spare", &log));
            root->AddChild(ahead.Get(), 0);
            root->AddChild(job.Get(), 1);
            root->AddChild(behind.Get(), 2);
            job->Give();
            for (int i = 0; i < 4; ++i) root->RunFrame();
            const bool fromAhead = std::string(c.what) == "ahead of it";
            LogJob* waker = fromAhead ? ahead.Get() : behind.Get();
            bool once = true;
            if (c.inStep)
                waker->onStep = [&](LogJob*) {
                    if (once) c.wake(job.Get(), ahead.Get(), behind.Get(), spare.Get());
                    once = false;
                };
            else
                c.wake(job.Get(), ahead.Get(), behind.Get(), spare.Get());
            for (int i = 0; i < 3; ++i) {
                log.push_back("frame");
                root->RunFrame();
            }
            drawn[honoured ? 0 : 1] = root->DrawList().size();
            steps[honoured ? 0 : 1] = job->steps;
            waker->onStep = nullptr;
            root->DetachAll();
        }
        GearRootJob::SetRestsHonoured(true);
        EXPECT_EQ(logs[0], logs[1]);
        EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_LT(steps[0], steps[1]) << "the resting job was stepped every frame";
        if (c.shows) {
            EXPECT_NE(std::find(logs[0].begin(), logs[0].end(), c.shows), logs[0].end());
        } else {
            EXPECT_EQ(drawn[0], 1u);
        }
    }
}

// A resting job with flags is passed by unstepped but listed with them each frame, with
// the flags it has then: frame by frame the lists and the log are a walk of every job's.
TEST(JobRest, ARestingJobWithFlagsIsListedWithThemUnstepped) {
    struct Seen {
        std::vector<std::string> log;
        std::vector<std::pair<size_t, size_t>> lists;  // drawn, input, each frame
        std::vector<int> steps;
    } seen[2];
    for (const bool honoured : {true, false}) {
        GearRootJob::SetRestsHonoured(honoured);
        Seen& s = seen[honoured ? 0 : 1];
        ref_ptr<GearRootJob> root(new GearRootJob());
        ref_ptr<WorkJob> job(new WorkJob("job", &s.log));
        job->SetFlags(GEAR_JOB_DRAW);
        root->AddChild(job.Get(), 0);
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                s.log.push_back("frame");
                root->RunFrame();
                s.lists.emplace_back(root->DrawList().size(), root->InputList().size());
                s.steps.push_back(job->steps);
            }
        };
        frames(3);
        job->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT);
        frames(3);
        job->Give();
        frames(2);
        job->SetFlags(0);
        frames(2);
        root->DetachAll();
    }
    GearRootJob::SetRestsHonoured(true);
    EXPECT_EQ(seen[0].log, seen[1].log);
    EXPECT_EQ(seen[0].lists, seen[1].lists);
    EXPECT_EQ(seen[0].lists, (std::vector<std::pair<size_t, size_t>>{
                                 {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}}));
    EXPECT_NE(std::find(seen[0].log.begin(), seen[0].log.end(), "work job 1"), seen[0].log.end());
    // Stepped again in the frame after the one that added it (which reshaped the tree), and once
    // after each wake; passed by between.
    EXPECT_EQ(seen[0].steps, (std::vector<int>{1, 2, 2, 3, 3, 3, 4, 4, 5, 5}));
    EXPECT_EQ(seen[1].steps.back(), 10);
}

TEST_F(JobTree, DetachWalksPostOrderAndClearsRootAndParent) {
    LogJob* a = Make("a");
    LogJob* b = MakeUnder(a, "b", 0);
    MakeUnder(a, "c", 1);
    root->AddChild(a, 0);
    root->RunFrame();
    log.clear();
    a->Detach();
    root->RunFrame();
    EXPECT_EQ(log, (V{"detach c", "detach b", "detach a"}));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetRoot(), nullptr);
    EXPECT_EQ(b->GetRoot(), nullptr);
    EXPECT_EQ(b->GetParent(), a);  // the subtree stays together
}

TEST_F(JobTree, JobAddedDuringStepOrOnAttachIsWalkedInTheSameFrame) {
    LogJob* spawner = Make("spawner");
    LogJob* child = Make("child");
    LogJob* grandchild = Make("grandchild");
    spawner->onStep = [&](LogJob* self) {
        if (!child->HasParent()) self->AddChild(child, 0);
    };
    root->AddChild(spawner, 0);
    root->RunFrame();
    EXPECT_EQ(log, (V{"attach spawner", "step spawner", "attach child", "step child"}));

    // Added while another job attaches: attached by the same flush.
    class Adder : public LogJob {
    public:
        using LogJob::LogJob;
        GearJob* extra = nullptr;
        void OnAttach() override {
            LogJob::OnAttach();
            GetParent()->AddChild(extra, 9);
        }
    };
    ref_ptr<Adder> adder(new Adder("adder", &log));
    adder->extra = grandchild;
    log.clear();
    child->AddChild(adder.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(grandchild->GetRoot(), root.Get());
    EXPECT_NE(std::find(log.begin(), log.end(), "attach grandchild"), log.end());
}

TEST_F(JobTree, MovingAnAttachedChildKeepsItsAttachment) {
    LogJob* p1 = MakeUnder(root.Get(), "p1", 0);
    LogJob* p2 = MakeUnder(root.Get(), "p2", 1);
    LogJob* c = Make("c");
    root->RunFrame();
    p1->AddChild(c, 0);
    root->RunFrame();
    log.clear();
    p2->AddChild(c, 4);  // another parent, another key: moved at once
    EXPECT_EQ(Names(p1), V{});
    EXPECT_EQ(Names(p2), (V{"c"}));
    root->RunFrame();
    EXPECT_EQ(log, (V{"step p1", "step p2", "step c"}));
    // The same key again: nothing happens, even from another parent.
    p1->AddChild(c, 4);
    EXPECT_EQ(c->GetParent(), p2);
}

TEST_F(JobTree, ChildReKeyedDuringTheWalkIsSteppedOnce) {
    LogJob* a = MakeUnder(root.Get(), "a", 1);
    LogJob* b = MakeUnder(root.Get(), "b", 2);
    LogJob* c = MakeUnder(root.Get(), "c", 3);
    root->RunFrame();
    // a moves itself behind c while the walk is on it; b re-keys c ahead of the cursor.
    a->onStep = [&](LogJob* self) {
        if (self->GetKey() == 1) root->AddChild(self, 10);
    };
    b->onStep = [&](LogJob*) {
        if (c->GetKey() == 3) root->AddChild(c, 20);
    };
    log.clear();
    root->RunFrame();
    EXPECT_EQ(log, (V{"step a", "step b", "step c"}));
    EXPECT_EQ(Names(root.Get()), (V{"b", "a", "c"}));
}

// A leaf carries no child containers until its first child: enumerations opened before
// then must see children inserted and erased while they are open, closed in any order.
TEST_F(JobTree, EnumerationsOpenOnALeafFollowItsFirstChildren) {
    LogJob* leaf = Make("leaf");
    LogJob* x = Make("x");
    LogJob* y = Make("y");
    GearJobEnum* forward = leaf->EnumBegin();
    GearJobEnum* reverse = leaf->EnumReverseBegin();
    GearJobEnum* idle = leaf->EnumBegin();
    leaf->PostChildOp(GEAR_JOB_OP_INSERT_NOW, x, 1);
    leaf->PostChildOp(GEAR_JOB_OP_INSERT_NOW, y, 2);
    EXPECT_EQ(leaf->EnumNext(forward), x);
    EXPECT_EQ(leaf->EnumReverseNext(reverse), y);
    leaf->EnumEnd(idle);
    // Each handle stands on the entry erased under it and goes on from a neighbour.
    leaf->PostChildOp(GEAR_JOB_OP_ERASE_NOW, x, 0);
    leaf->PostChildOp(GEAR_JOB_OP_ERASE_NOW, y, 0);
    EXPECT_EQ(leaf->EnumNext(forward), nullptr);
    EXPECT_EQ(leaf->EnumReverseNext(reverse), nullptr);
    leaf->EnumEnd(forward);
    leaf->EnumReverseEnd(reverse);
    EXPECT_EQ(leaf->ChildCount(), 0u);
    EXPECT_EQ(Names(leaf), V{});
}

TEST_F(JobTree, ChildTakenOutAheadOfTheWalkIsVisitedOnlyWhereItWent) {
    LogJob* a = MakeUnder(root.Get(), "a", 0);
    LogJob* b = MakeUnder(root.Get(), "b", 1);
    LogJob* c = MakeUnder(root.Get(), "c", 2);
    root->RunFrame();
    // While the walk stands on a, b (next in line) is moved under c at once.
    a->onStep = [&](LogJob*) {
        if (b->GetParent() == root.Get()) c->AddChild(b, 5);
    };
    log.clear();
    root->RunFrame();
    EXPECT_EQ(log, (V{"step a", "step c", "step b"}));
    EXPECT_EQ(Names(root.Get()), (V{"a", "c"}));
    EXPECT_EQ(Names(c), (V{"b"}));
}

TEST_F(JobTree, MovingIntoTheLiveTreeFromADetachedOneAttaches) {
    LogJob* live = MakeUnder(root.Get(), "live", 0);
    root->RunFrame();
    LogJob* box = Make("box");
    LogJob* c = MakeUnder(box, "c", 1);
    log.clear();
    live->AddChild(c, 2);
    EXPECT_EQ(c->GetRoot(), root.Get());
    EXPECT_EQ(log, (V{"attach c"}));
    EXPECT_EQ(box->ChildCount(), 0u);
}

TEST_F(JobTree, RootRefusesAParentAndListsDrawnAndInputJobs) {
    EXPECT_EQ(root->SetParent(Make("x"), 0), E_FAIL);
    LogJob* plain = Make("plain");
    LogJob* drawn = Make("drawn");
    LogJob* input = Make("input");
    drawn->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_PAINT);
    input->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_NO_FOCUS);
    root->AddChild(plain, 0);
    root->AddChild(drawn, 1);
    drawn->AddChild(input, 0);
    root->RunFrame();
    ASSERT_EQ(root->DrawList().size(), 2u);
    EXPECT_EQ(root->DrawList()[0].job, drawn);
    EXPECT_EQ(root->DrawList()[1].job, input);
    ASSERT_EQ(root->InputList().size(), 1u);
    EXPECT_EQ(root->InputList()[0].flags, 0x5001);
    ASSERT_EQ(root->DrawTargetStack().size(), 1u);
    EXPECT_EQ(root->DrawTargetStack()[0].first, 0);
    EXPECT_EQ(root->DrawTargetStack()[0].last, 1);
}

TEST_F(JobTree, AnOwnTargetAsFirstDrawnJobLeavesTheMainEntryEmpty) {
    LogJob* effector = Make("effector");
    LogJob* inside = Make("inside");
    effector->SetFlags(GEAR_JOB_DRAW | GEAR_JOB_OWN_TARGET | GEAR_JOB_EFFECT_TARGET | GEAR_JOB_KEEP_TARGETS);
    inside->SetFlags(GEAR_JOB_DRAW);
    root->AddChild(effector, 0);
    effector->AddChild(inside, 0);
    root->RunFrame();
    const auto& stack = root->DrawTargetStack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].first, -1);
    EXPECT_EQ(stack[0].last, -1);
    EXPECT_TRUE(stack[0].keep);
    EXPECT_EQ(stack[1].owner, effector);
    EXPECT_EQ(stack[1].first, 0);
    EXPECT_EQ(stack[1].last, 1);
}

TEST_F(JobTree, DetachAllRemovesEveryChildWithOnDetachAndForgetsFocus) {
    LogJob* a = Make("a");
    LogJob* b = Make("b");
    b->SetResident();
    root->AddChild(a, 0);
    root->AddChild(b, 1);
    root->RunFrame();
    root->SetFocus(a);
    root->SetModalRoot(b);
    log.clear();
    root->SetDrawEnabled(true);
    root->DetachAll();
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(log, (V{"step a", "step b", "detach a", "detach b"}));
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetModalRoot(), nullptr);
    EXPECT_TRUE(root->IsDrawEnabled());
}

TEST_F(JobTree, BadHandlesAndUnknownOperationsAreReported) {
    plat::ScopedRecordingSink boxes;
    GearJob* p = Make("p");
    p->AddChild(Make("c"), 0);
    GearJobEnum* forward = p->EnumBegin();
    EXPECT_EQ(p->EnumReverseNext(forward), nullptr);
    EXPECT_EQ(p->EnumNext(nullptr), nullptr);
    p->EnumEnd(forward);
    p->PostChildOp(9, held[1].Get(), 0);
    EXPECT_EQ(p->ChildCount(), 1u);
    ASSERT_EQ(boxes.sink().shown.size(), 3u);
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("GearJob::列挙ハンドルが異常です"));
    EXPECT_EQ(boxes.sink().shown[2].text, GearSjis("不正なタスクです"));
}

// A quit request unwinds through a job whose Step ran a nested wait: the tree must go on
// working afterwards (the shutdown frames still step, flush and detach it).
TEST_F(JobTree, StepThatThrowsLeavesTheTreeWorking) {
    struct Unwind {};
    LogJob* a = MakeUnder(root.Get(), "a", 0);
    MakeUnder(a, "b", 0);
    root->RunFrame();
    bool thrown = false;
    a->onStep = [&thrown](LogJob*) {
        if (!thrown) {
            thrown = true;
            throw Unwind{};
        }
    };
    log.clear();
    EXPECT_THROW(root->RunFrame(), Unwind);
    root->RunFrame();
    EXPECT_EQ(log, (V{"step a", "step a", "step b"}));
    // Queued work under the job that threw is still applied.
    a->AddChild(Make("c"), 1);
    root->RunFrame();
    EXPECT_EQ(Names(a), (V{"b", "c"}));
}

// Two children added in one batch: while the first attaches, the second is still queued.
// Re-keying, moving or detaching it then must act on the queued entry, never link it twice.
TEST_F(JobTree, SiblingStillQueuedInTheBatchBeingAppliedIsLinkedOnce) {
    GearJob* p = MakeUnder(root.Get(), "p", 0);
    GearJob* q = MakeUnder(root.Get(), "q", 1);
    root->RunFrame();
    const auto attaches = [this](const std::string& name) { return std::count(log.begin(), log.end(), "attach " + name); };

    LogJob* first = MakeUnder(p, "first", 1);
    LogJob* second = MakeUnder(p, "second", 1);
    first->onAttach = [p, second](LogJob*) { p->AddChild(second, 0); };
    root->RunFrame();
    EXPECT_EQ(p->ChildCount(), 2u);
    EXPECT_EQ(Names(p), (V{"second", "first"}));
    EXPECT_EQ(second->GetKey(), 0);
    EXPECT_EQ(attaches("second"), 1);

    LogJob* third = MakeUnder(p, "third", 5);
    LogJob* fourth = MakeUnder(p, "fourth", 5);
    third->onAttach = [q, fourth](LogJob*) { q->AddChild(fourth, 7); };
    root->RunFrame();
    EXPECT_EQ(fourth->GetParent(), q);
    EXPECT_EQ(Names(p), (V{"second", "first", "third"}));
    EXPECT_EQ(Names(q), (V{"fourth"}));
    EXPECT_EQ(attaches("fourth"), 1);

    LogJob* fifth = MakeUnder(p, "fifth", 9);
    LogJob* sixth = MakeUnder(p, "sixth", 9);
    fifth->onAttach = [sixth](LogJob*) { sixth->Detach(); };
    root->RunFrame();
    EXPECT_EQ(Names(p), (V{"second", "first", "third", "fifth"}));
    EXPECT_EQ(sixth->GetParent(), nullptr);
    EXPECT_EQ(attaches("sixth"), 0);
    EXPECT_EQ(sixth->RefCount(), 1);  // the test's own

    // Nothing hangs on a stale link once the tree lets go of them.
    for (LogJob* job : {second, fourth}) job->Detach();
    root->RunFrame();
    EXPECT_EQ(p->ChildCount(), 3u);
    EXPECT_EQ(q->ChildCount(), 0u);
    EXPECT_EQ(second->RefCount(), 1);
    EXPECT_EQ(fourth->RefCount(), 1);
}

// Outside the live tree the flush of added children is owed and paid when the children are
// next looked at; the plain form flushes after every addition. Random additions, moves,
// re-keys, detaches and dropped references leave both forms with the same trees.
TEST(JobTreeOwedFlush, MatchesFlushingAfterEveryAddition) {
    struct World {
        bool flushEachAddition;
        std::vector<std::string> log;
        std::vector<ref_ptr<LogJob>> parents;
        std::vector<ref_ptr<LogJob>> children;  // empty: the test let go of that one

        explicit World(bool plain) : flushEachAddition(plain) {
            for (int i = 0; i < 3; ++i) parents.emplace_back(new LogJob("p" + std::to_string(i), &log));
            children.resize(12);
        }
        void Add(size_t parent, size_t child, int32_t key) {
            GearJob* p = parents[parent].Get();
            GearJob* from = children[child]->GetParent();
            p->AddChild(children[child].Get(), key);
            if (flushEachAddition) {
                p->Flush();
                if (from && from != p) from->Flush();
            }
        }
        std::string Picture() {
            std::string out;
            for (auto& parent : parents) {
                parent->Flush();
                out += parent->name() + ":";
                GearJobEnum* e = parent->EnumBegin();
                while (GearJob* c = parent->EnumNext(e))
                    out += " " + static_cast<LogJob*>(c)->name() + "@" + std::to_string(c->GetKey());
                parent->EnumEnd(e);
                out += "\n";
            }
            for (auto& child : children)
                if (child.Get()) out += child->name() + (child->GetParent() ? " hangs " : " free ") + std::to_string(child->RefCount()) + "\n";
            return out;
        }
    };
    World owed(false), plain(true);
    std::mt19937 rng(23);
    int made = 0;
    for (int step = 0; step < 4000; ++step) {
        const size_t child = rng() % 12, parent = rng() % 3;
        const int32_t key = static_cast<int32_t>(rng() % 4);
        const unsigned what = rng() % 8;
        const bool held = owed.children[child].Get() != nullptr;
        for (World* w : {&owed, &plain}) {
            if (!held) {
                w->children[child] = ref_ptr<LogJob>(new LogJob("c" + std::to_string(made), &w->log));
                continue;
            }
            if (what < 4) w->Add(parent, child, key);
            else if (what < 6) w->children[child]->Detach();
            else if (what == 6) w->children[child].Release();
            else w->parents[parent]->Flush();
        }
        made += !held;
        if (step % 7 == 0) {
            ASSERT_EQ(owed.Picture(), plain.Picture()) << "step " << step;
        }
    }
    EXPECT_EQ(owed.Picture(), plain.Picture());
    EXPECT_TRUE(owed.log.empty()) << "nothing hangs in a live tree, so nothing attaches";
}

TEST(JobFactory, RegistryMakesTheRootJob) {
    gear_test::RegistryScope registry;
    ref_ptr<IUnknown> made;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearRootJob, made.ReceiveUnknown()), S_OK);
    auto* root = dynamic_cast<GearRootJob*>(made.Get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetRoot(), root);
}

}  // namespace
