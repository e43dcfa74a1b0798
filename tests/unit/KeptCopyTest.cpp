/*
 * Checks the security descriptor of the kept folder as a block of memory, with no folder made on
 * disk. BuildKeptFolderDescriptor is judged by the text form of what it writes, and
 * IsTrustedFolderDescriptor by its answer to descriptors parsed from text or put together by
 * system calls. The two meet in the first test, where the built descriptor must also pass the
 * judge; its text returns as the first row of the table of folders found in place.
 */
#include "KeptCopy.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The descriptor as the system writes it in its text form (owner and list, inheritance marks).
std::wstring TextOf(const void* descriptor)
{
    // The system allocates this string, so it goes back with LocalFree once it is copied. A failed
    // conversion gives an empty text, which then fails the caller's comparison.
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            const_cast<void*>(descriptor), SDDL_REVISION_1,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return L"";
    }
    std::wstring result(text);
    LocalFree(text);
    return result;
}

bool TrustedAsText(const wchar_t* text)
{
    // EXPECT and not ASSERT, because a fatal assertion can only leave a function that returns
    // void. A text that does not parse is therefore reported, and the judge still gets the null
    // descriptor.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                     &descriptor, nullptr))
        << text;
    const bool trusted = IsTrustedFolderDescriptor(descriptor);
    LocalFree(descriptor);
    return trusted;
}

// Wine reads a folder's descriptor back from the file's mode bits, not as it was set: the
// descriptor the kept folder is made with is tested here as a value.
TEST(KeptCopy, TheFolderIsMadeOwnedByAdministratorsWritableOnlyByThemAndSystem)
{
    // A plain byte array may start at an odd address, while the descriptor's header holds DWORD
    // offsets; hence the alignment.
    alignas(DWORD) unsigned char descriptor[512];
    DWORD size = 0;
    ASSERT_TRUE(BuildKeptFolderDescriptor(descriptor, sizeof(descriptor), &size));
    EXPECT_GT(size, 0u);
    // Protected (P): nothing of the parent's list (which lets users make folders) is inherited.
    EXPECT_EQ(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", TextOf(descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_SELF_RELATIVE);
    EXPECT_TRUE(IsTrustedFolderDescriptor(descriptor));
}

TEST(KeptCopy, ATooSmallBufferIsRefused)
{
    // A self-relative descriptor starts with a 20-byte header, so 16 bytes cannot hold even that.
    // The size starts at 1 so that the 0 expected below proves the refusal wrote it.
    alignas(DWORD) unsigned char descriptor[16];
    DWORD size = 1;
    EXPECT_FALSE(BuildKeptFolderDescriptor(descriptor, sizeof(descriptor), &size));
    EXPECT_EQ(0u, size);
}

TEST(KeptCopy, AnExistingFolderIsTrustedOnlyWhenAdministratorsOrSystemOwnItAndNobodyElseMayWrite)
{
    // Each refused row differs from an accepted one in the owner or in one entry. The rights 0x2
    // and 0x4 are adding a file and adding a subfolder, while 0x1200a9 only reads and executes.
    // Inherit-only entries (IO) count as well: file write for Users is refused, yet full access
    // for the creator-owner placeholder CO passes.
    struct Case {
        const wchar_t* what;
        const wchar_t* descriptor;
        bool trusted;
    } cases[] = {
        {L"as the run makes it", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},
        {L"owned by SYSTEM", L"O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)", true},
        {L"everyone reads", L"O:BAD:(A;;FA;;;BA)(A;;FR;;;WD)", true},
        {L"the creator of what is made in it", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;CO)", true},
        {L"a denial of anything", L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", true},
        {L"owned by a user", L"O:S-1-5-21-1-2-3-1000D:(A;;FA;;;BA)", false},
        {L"owned by Users", L"O:BUD:(A;;FA;;;BA)", false},
        {L"users may add files", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", false},
        {L"users may make folders", L"O:BAD:(A;;FA;;;BA)(A;;0x4;;;BU)", false},
        {L"authenticated users may change", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;AU)", false},
        {L"everyone may change the list", L"O:BAD:(A;;FA;;;BA)(A;;WD;;;WD)", false},
        {L"everyone may take ownership", L"O:BAD:(A;;FA;;;BA)(A;;WO;;;WD)", false},
        {L"everyone may delete", L"O:BAD:(A;;FA;;;BA)(A;;SD;;;WD)", false},
        {L"a user's generic write", L"O:BAD:(A;;GW;;;S-1-5-21-1-2-3-1000)", false},
        {L"a write passed on to what is made in it", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;FW;;;BU)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.trusted, TrustedAsText(c.descriptor)) << c.what;
    }
}

// Wine's text reader makes an empty list of "D:NO_ACCESS_CONTROL": the null list is made here.
TEST(KeptCopy, AFolderWithoutAListIsNotTrusted)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &administrators));
    // Present with a null pointer is a null list, which grants everyone everything; not present
    // means that there is no list at all. Both must be refused.
    for (BOOL present : {TRUE, FALSE}) {
        SECURITY_DESCRIPTOR descriptor;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, present, nullptr, FALSE));
        EXPECT_FALSE(IsTrustedFolderDescriptor(&descriptor)) << "list present: " << present;
    }
    // The bare ACL header is room enough for a list without entries. Unlike a null list it grants
    // nothing, so the answer turns round.
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof(empty), ACL_REVISION));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
    EXPECT_TRUE(IsTrustedFolderDescriptor(&descriptor)) << "an empty list lets nobody write";
    // The descriptors above hold a pointer to this SID and no copy of it, so it is freed after the
    // last check.
    FreeSid(administrators);
}

}  // namespace
