// The texts the app reports its events under: event names, values put in
// context data, context-data keys and the keys of a search-ad attribution
// record, one row each, X(NAME, "the text as sent"), grouped by the area
// they belong to. Two texts are templates whose caller fills the token
// first: "$NAME$" (a storage connector's name) and "$FILE_SOURCE_TYPE$"
// (where the shared file came from). The texts are what the collector
// receives: capitals, blanks and punctuation exactly as here.
#pragma once

// clang-format off
#define FOLIVO_APP_ANALYTICS_NAMES(X) \
  /* Tool switcher */ \
  X(TOOLS_MY_DOCUMENTS_TAPPED, "Tools:My Documents Tapped") \
  X(TOOLS_VIEWER_TAPPED, "Tools:Viewer Tapped") \
  X(TOOLS_COMMENT_TAPPED, "Tools:Comment Tapped") \
  X(TOOLS_SCAN_TAPPED, "Tools:Comment Tapped") \
  X(TOOLS_EDIT_PDF_TAPPED, "Tools:Edit PDF Tapped") \
  X(TOOLS_DRAVO_TAPPED, "Tools:Dravo Tapped") \
  X(TOOLS_OLVEX_TAPPED, "Tools:Olvex Tapped") \
  X(TOOLS_ORGANIZE_PAGES_TAPPED, "Tools:Organize Pages Tapped") \
  X(TOOLS_PENNET_TAPPED, "Tools:Pennet Tapped") \
  X(TOOLS_MY_ACCOUNT_TAPPED, "Tools:My Account Tapped") \
  X(TOOLS_HELP_TAPPED, "Tools:Help Tapped") \
  X(TOOLS_OPENED_BEZEL_SWIPE, "Tools:Opened:Bezel Swipe") \
  X(TOOLS_OPENED_HOME_ICON, "Tools:Opened:Home Icon") \
  X(TOOLS_DISMISSED, "Tools:Dismissed") \
  /* My Documents (file browser) */ \
  X(MY_DOCUMENTS_SOURCE_SELECTED_CONNECTOR, "My Documents:Source Selected:$NAME$") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_DOCPICKER, "My Documents:Source Selected:DocPicker") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_ADD_DROPBOX_ACCOUNT, "My Documents:Source Selected:Add Dropbox Account") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_DROPBOX, "My Documents:Source Selected:Dropbox") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_RECENT, "My Documents:Source Selected:Recent") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_OUTBOX, "My Documents:Source Selected:Outbox") \
  X(MY_DOCUMENTS_SOURCE_SELECTED_LOCAL, "My Documents:Source Selected:Local") \
  X(MY_DOCUMENTS_ZEFIRA_DELETE_SINGLE, "My Documents:Zefira:Delete:Single") \
  X(MY_DOCUMENTS_ZEFIRA_DELETE_BATCH, "My Documents:Zefira:Delete:Batch") \
  X(MY_DOCUMENTS_ZEFIRA_RENAME_SINGLE, "My Documents:Zefira:Rename:Single") \
  X(MY_DOCUMENTS_ZEFIRA_CREATE_FOLDER, "My Documents:Zefira:Create Folder") \
  X(MY_DOCUMENTS_ZEFIRA_MOVE_SINGLE, "My Documents:Zefira:Move:Single") \
  X(MY_DOCUMENTS_ZEFIRA_MOVE_BATCH, "My Documents:Zefira:Move:Batch") \
  X(MY_DOCUMENTS_LOCAL_CREATE_FOLDER, "My Documents:Local:Create Folder") \
  X(MY_DOCUMENTS_LOCAL_DELETE_SINGLE, "My Documents:Local:Delete:Single") \
  X(MY_DOCUMENTS_LOCAL_DELETE_BATCH, "My Documents:Local:Delete:Batch") \
  X(MY_DOCUMENTS_LOCAL_DUPLICATE_SINGLE, "My Documents:Local:Duplicate:Single") \
  X(MY_DOCUMENTS_LOCAL_DUPLICATE_BATCH, "My Documents:Local:Duplicate:Batch") \
  X(MY_DOCUMENTS_LOCAL_MOVE_SINGLE, "My Documents:Local:Move:Single") \
  X(MY_DOCUMENTS_LOCAL_MOVE_BATCH, "My Documents:Local:Move:Batch") \
  X(MY_DOCUMENTS_LOCAL_RENAME_SINGLE, "My Documents:Local:Rename:Single") \
  X(MY_DOCUMENTS_SOURCE_DROPDOWN_DISMISSED, "My Documents:Source Dropdown:Dismissed") \
  X(MY_DOCUMENTS_OVERFLOW_BUTTON_TAPPED, "My Documents:Overflow Button Tapped") \
  X(MY_DOCUMENTS_RECENT_DOCUMENT_SELECTED, "My Documents:Recent:Document Selected") \
  /* Document picker */ \
  X(DOCUMENT_PICKER_ACCESS_UNABLE, "Document Picker:Access Unable") \
  X(DOCUMENT_PICKER_BOOKMARK_RETRIEVAL_ERROR, "Document Picker:Bookmark Retrieval Error") \
  X(DOCUMENT_PICKER_BOOKMARK_GENERATION_ERROR, "Document Picker:Bookmark Generation Error") \
  X(DOCUMENT_PICKER_FILE_OPEN_SUCCESS, "Document Picker:File Open:Success") \
  X(DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_LOAD, "Document Picker:File Open:Unable to Load") \
  X(DOCUMENT_PICKER_FILE_OPEN_UNABLE_TO_COPY, "Document Picker:File Open:Unable to Copy") \
  X(DOCUMENT_PICKER_FILE_OPEN_CANCEL, "Document Picker:File Open:Cancel") \
  X(DOCUMENT_PICKER_FILE_SAVE_CANCEL, "Document Picker:File Save:Cancel") \
  X(DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_SAVE, "Document Picker:File Save:Unable to Save") \
  X(DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_READ, "Document Picker:File Save:Unable to Read") \
  X(DOCUMENT_PICKER_FILE_SAVE_UNABLE_TO_WRITE, "Document Picker:File Save:Unable to Write") \
  X(DOCUMENT_PICKER_FILE_OPEN_FILE_MODIFIED_EXTERNALLY, "Document Picker:File Open:File Modified Externally") \
  X(DOCUMENT_PICKER_FILE_OPEN_FILE_DELETED_EXTERNALLY, "Document Picker:File Open:File Deleted Externally") \
  X(DOCUMENT_PICKER_MENU_PICKED, "Document Picker:Menu:Picked") \
  X(DOCUMENT_PICKER_MENU_CANCEL, "Document Picker:Menu:Cancel") \
  X(DOCUMENT_PICKER_PICKER_CANCEL, "Document Picker:Picker:Cancel") \
  /* Fill-and-sign app hand-off */ \
  X(PENNET_MARKETING_PAGE_INSTALL_BUTTON_TAPPED, "Pennet:Marketing Page Install Button Tapped") \
  X(PENNET_TAPPED_ALREADY_INSTALLED, "Pennet:Tapped:Already Installed") \
  X(PENNET_TAPPED_NOT_INSTALLED, "Pennet:Tapped:Not Installed") \
  X(PENNET_STOREKIT_PAGE_INSTALL_SUCCESS, "Pennet:StoreKit Page Install Success") \
  X(PENNET_LAUNCHED, "Pennet:Launched") \
  X(PENNET_MARKETING_PAGE_ABANDONED, "Pennet:Marketing Page Abandoned") \
  X(PENNET_STOREKIT_PAGE_ABANDONED, "Pennet:StoreKit Page Abandoned") \
  /* Toolbar and Spotlight */ \
  X(TOOLBAR_COMMENT_TAPPED, "Toolbar:Comment Tapped") \
  X(SPOTLIGHT_SEARCH_FILE_OPEN, "Spotlight Search:File Open") \
  /* Conversion services */ \
  X(OLVEX_BUTTON_FROM_FILE_BROWSER_TAPPED, "Olvex:Button from File Browser Tapped") \
  X(OLVEX_CONVERSION_ATTEMPT_WITH_DOCUMENT, "Olvex:Conversion:Attempt with Document") \
  X(OLVEX_CONVERSION_SUCCESS, "Olvex:Conversion:Success") \
  X(OLVEX_CONVERSION_FAILURE, "Olvex:Conversion:Failure") \
  X(DRAVO_BUTTON_FROM_FILE_BROWSER_TAPPED, "Dravo:Button from File Browser Tapped") \
  X(DRAVO_CONVERSION_SUCCESS, "Dravo:Conversion:Success") \
  X(DRAVO_CONVERSION_FAILURE, "Dravo:Conversion:Failure") \
  /* Help */ \
  X(HELP_PRIVACY_POLICY_TAPPED, "Help:Privacy Policy Tapped") \
  X(HELP_APP_STORE_RATING_DISPLAYED, "Help:App Store Rating Displayed") \
  X(HELP_APP_STORE_RATING_TAPPED, "Help:App Store Rating Tapped") \
  X(HELP_HANDBOOK_TAPPED, "Help:Handbook Tapped") \
  X(HELP_ONLINE_SUPPORT_FORUM_TAPPED, "Help:Online Support Forum Tapped") \
  X(HELP_WHATS_NEW_TAPPED, "Help:What's New Tapped") \
  /* Account */ \
  X(MY_ACCOUNT_ZEFIRA_TAPPED, "My Account:Zefira Tapped") \
  /* Share */ \
  X(SHARE_ORIGINAL_DOCUMENT_TAPPED, "Share:Original Document Tapped") \
  X(SHARE_FLATTENED_COPY_TAPPED, "Share:Flattened Copy Tapped") \
  X(SHARE_FILE_MENU_TAPPED_NONPDF, "Share:File Menu Tapped:NonPDF") \
  X(SHARE_LINK_MENU_TAPPED_NONPDF, "Share:Link Menu Tapped:NonPDF") \
  X(SHARE_BUTTON_TAPPED_FILE_SOURCE_TYPE_NONPDF, "Share:Button Tapped:$FILE_SOURCE_TYPE$:NonPDF") \
  X(SHARE_FILE_MENU_TAPPED_PDF, "Share:File Menu Tapped:PDF") \
  X(SHARE_LINK_MENU_TAPPED_PDF, "Share:Link Menu Tapped:PDF") \
  X(SHARE_BUTTON_TAPPED_FILE_SOURCE_TYPE_PDF, "Share:Button Tapped:$FILE_SOURCE_TYPE$:PDF") \
  /* Signature sync */ \
  X(SIGNATURE_SYNC_SYNC_COMPLETE_BEFORE_USER_ATTEMPT_NEW_DATA, "Signature Sync:Sync Complete:Before User Attempt:New Data") \
  X(SIGNATURE_SYNC_SYNC_COMPLETE_BEFORE_USER_ATTEMPT_NO_NEW_DATA, "Signature Sync:Sync Complete:Before User Attempt:No New Data") \
  X(SIGNATURE_SYNC_SYNC_COMPLETE_AFTER_USER_ATTEMPT_NEW_DATA, "Signature Sync:Sync Complete:After User Attempt:New Data") \
  X(SIGNATURE_SYNC_SYNC_COMPLETE_AFTER_USER_ATTEMPT_NO_NEW_DATA, "Signature Sync:Sync Complete:After User Attempt:No New Data") \
  /* Downloads and cloud uploads */ \
  X(DOCUMENT_DOWNLOAD_CANCELED_DROPBOX, "Document Download Canceled:Dropbox") \
  X(DOCUMENT_DOWNLOAD_CANCELED_LANTHOR, "Document Download Canceled:Lanthor") \
  X(ZEFIRA_UPLOAD_SUCCESS, "Zefira:Upload:Success") \
  X(ZEFIRA_UPLOAD_FAILURE, "Zefira:Upload:Failure") \
  X(ZEFIRA_UPLOAD_BUTTON_TAPPED, "Zefira:Upload Button Tapped") \
  X(ZEFIRA_DOWNLOAD_FAILURE, "Zefira:Download:Failure") \
  /* Service types and service marketing page */ \
  X(SERVICE_TYPE_ZF, "Zefira") \
  X(SERVICE_TYPE_DRAVO, "Dravo") \
  X(SERVICE_TYPE_OLVEX, "Olvex") \
  X(SERVICE_MARKETING_PAGE_SHOWN, "Service Marketing Page Shown") \
  X(SERVICE_MARKETING_PAGE_CANCELED, "Service Marketing Page Canceled") \
  X(SERVICE_MARKETING_PAGE_SIGNIN_TAPPED, "Service Marketing Page Sign In Tapped") \
  X(SERVICE_MARKETING_PAGE_SIGNUP_TAPPED, "Service Marketing Page Sign Up Tapped") \
  X(SERVICE_MARKETING_PAGE_LOGIN_SUCCESS, "Service Marketing Page Login Success") \
  /* Dropbox */ \
  X(DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_DROPBOX, "from Dropbox") \
  X(DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_PROMO_C, "from Trevix Promo C") \
  X(DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_WITH_IPM, "from Trevix with IPM Shown") \
  X(DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_WITHOUT_IPM, "from Trevix without IPM Shown") \
  X(DROPBOX_ACCOUNT_LINK_STARTED, "Dropbox:Account Link Started") \
  X(DROPBOX_ACCOUNT_LINK_FAILED, "Dropbox:Account Link Failed") \
  X(DROPBOX_ACCOUNT_LINK_CANCELED, "Dropbox:Account Link Canceled") \
  X(DROPBOX_ACCOUNT_LINK_SUCCESS, "Dropbox:Account Link Success") \
  X(DROPBOX_ACCOUNT_UNLINK_SUCCESS, "Dropbox:Account Unlink Success") \
  X(DROPBOX_FIRST_DOCUMENT_OPENED, "Dropbox:First Document Opened") \
  X(DROPBOX_BACK_TO_DROPBOX_BAR_TAPPED, "Dropbox:Back-to-Dropbox Bar:Tapped") \
  X(DROPBOX_BACK_TO_DROPBOX_BAR_MY_DOCUMENTS_TAPPED, "Dropbox:Back-to-Dropbox Bar:My Documents Tapped") \
  X(DROPBOX_SAVE_BACK_TO_DROPBOX_BACK_TO_DROPBOX_BAR_SUCCESS, "Dropbox:Save Back to Dropbox:Back-to-Dropbox Bar:Success") \
  X(DROPBOX_SAVE_BACK_TO_DROPBOX_BACK_TO_DROPBOX_BAR_CANCEL, "Dropbox:Save Back to Dropbox:Back-to-Dropbox Bar:Cancel") \
  X(DROPBOX_SAVE_BACK_TO_DROPBOX_BACKGROUND_SUCCESS, "Dropbox:Save Back to Dropbox:Background:Success") \
  X(DROPBOX_SAVE_BACK_TO_DROPBOX_BACKGROUND_CANCEL, "Dropbox:Save Back to Dropbox:Background:Cancel") \
  X(DROPBOX_SAVE_BACK_TO_DROPBOX_MY_DOCUMENTS_SUCCESS, "Dropbox:Save Back to Dropbox:My Documents:Success") \
  X(DROPBOX_DOCUMENT_SELECTED_DRAVO_TAPPED, "Dropbox:Document Selected:Dravo Tapped") \
  X(DROPBOX_DOCUMENT_SELECTED_OLVEX_TAPPED, "Dropbox:Document Selected:Olvex Tapped") \
  X(DROPBOX_UPLOAD_BUTTON_TAPPED, "Dropbox:Upload Button Tapped") \
  X(DROPBOX_ACCOUNT_LINK_STATUS_0P_0B, "0 Personal, 0 Business") \
  X(DROPBOX_ACCOUNT_LINK_STATUS_1P_0B, "1 Personal, 0 Business") \
  X(DROPBOX_ACCOUNT_LINK_STATUS_0P_1B, "0 Personal, 1 Business") \
  X(DROPBOX_ACCOUNT_LINK_STATUS_1P_1B, "1 Personal, 1 Business") \
  X(DROPBOX_ACCOUNT_LINK_STATUS_MULTIPLE_P_MULTIPLE_B, "> 1 Personal and/or > 1 Business") \
  X(DROPBOX_FUNNEL_IPM_TYPE_PROMOTION_C, "Promotion C") \
  X(DROPBOX_FUNNEL_IPM_TYPE_FTE_PANE, "FTE Pane 3") \
  X(DROPBOX_FUNNEL_IPM_TYPE_SOURCE_DROPDOWN, "Source Dropdown") \
  X(DROPBOX_FUNNEL_IPM_SHOWN, "Dropbox:Funnel IPM Shown") \
  X(DROPBOX_FUNNEL_IPM_TAPPED, "Dropbox:Funnel IPM Tapped") \
  X(DROPBOX_FUNNEL_IPM_DEFERRED, "Dropbox:Funnel IPM Deferred") \
  X(DROPBOX_FUNNEL_IPM_DISMISSED, "Dropbox:Funnel IPM Dismissed") \
  /* Document */ \
  X(EMAIL_DOC, "Email Document") \
  X(DOCUMENT_MODIFIED, "Document Modified") \
  X(OPEN_IN, "Open In Document") \
  X(OPEN_IN_NON_PDF_DOC, "Open In Non-PDF Document") \
  X(DOCUMENT_OPENED, "Document Opened") \
  X(BACK_TO_FILE_BROWSER_ON_DOCUMENT_CLOSURE, "Back to File Browser on Document Closure") \
  /* View mode */ \
  X(DOCUMENT_VIEW_MODE_SINGLE_PAGE, "Document View Mode:Single Page") \
  X(DOCUMENT_VIEW_MODE_CONTINUOUS, "Document View Mode:Continuous") \
  X(DOCUMENT_VIEW_MODE_REFLOW_TEXT, "Document View Mode:Reflow Text") \
  X(DOCUMENT_VIEW_MODE_TWO_PAGES, "Document View Mode:Two Pages") \
  X(DOCUMENT_VIEW_MODE_TWO_PAGES_WITH_COVER, "Document View Mode:Two Pages With Cover") \
  /* Authentication */ \
  X(AUTHENTICATION_LOGIN_START, "Authentication:Login Start") \
  X(AUTHENTICATION_VALID_AUTHENTICATION_TOKEN, "Authentication:Valid Authentication Token") \
  X(AUTHENTICATION_EXPIRED_AUTHENTICATION_TOKEN, "Authentication:Expired Authentication Token") \
  X(AUTHENTICATION_MISSING_AUTHENTICATION_TOKEN, "Authentication:Missing Authentication Token") \
  X(AUTHENTICATION_LOGIN_ATTEMPT, "Authentication:Login Attempt") \
  X(AUTHENTICATION_LOGIN_SUCCESS, "Authentication:Login Success") \
  X(AUTHENTICATION_LOGIN_FAILURE, "Authentication:Login Failure") \
  X(AUTHENTICATION_LOGIN_CANCEL, "Authentication:Login Cancel") \
  X(AUTHENTICATION_LOGOUT_ATTEMPT, "Authentication:Logout Attempt") \
  X(AUTHENTICATION_LOGOUT_SUCCESS, "Authentication:Logout Success") \
  X(AUTHENTICATION_LOGOUT_FAILURE, "Authentication:Logout Failure") \
  X(AUTHENTICATION_LOGOUT_CANCEL, "Authentication:Logout Cancel") \
  /* Privacy policy update */ \
  X(PRIVACY_POLICY_UPDATE_PHASE_1_PROMPT_SHOWN, "Privacy Policy Update:Phase 1:Prompt Shown") \
  X(PRIVACY_POLICY_UPDATE_PHASE_1_OK_BUTTON_TAPPED, "Privacy Policy Update:Phase 1:OK Button Tapped") \
  X(PRIVACY_POLICY_UPDATE_PHASE_1_LEARN_MORE_BUTTON_TAPPED, "Privacy Policy Update:Phase 1:Learn More Button Tapped") \
  X(PRIVACY_POLICY_UPDATE_PHASE_1_SETTINGS_BUTTON_TAPPED, "Privacy Policy Update:Phase 1:Settings Button Tapped") \
  /* Scan promotion */ \
  X(SCAN_SCAN_PROMOTION_SCAN_PROMOTION_SHOWN, "Scan:Scan Promotion:Scan Promotion Shown") \
  X(SCAN_SCAN_PROMOTION_DOWNLOAD_FROM_STORE_TAPPED, "Scan:Scan Promotion:Download From Store Tapped") \
  X(SCAN_SCAN_PROMOTION_NOT_NOW_TAPPED, "Scan:Scan Promotion:Not Now Tapped") \
  X(SCAN_SCAN_PROMOTION_SCAN_PROMOTION_CLOSED, "Scan:Scan Promotion:Scan Promotion Closed") \
  X(SCAN_SCAN_PROMOTION_LEARN_MORE_BANNER_SHOWN, "Scan:Scan Promotion:Learn More Banner Shown") \
  X(SCAN_SCAN_PROMOTION_LEARN_MORE_TAPPED, "Scan:Scan Promotion:Learn More Tapped") \
  X(SCAN_SCAN_PROMOTION_LEARN_MORE_BANNER_CLOSED, "Scan:Scan Promotion:Learn More Banner Closed") \
  X(SCAN_SCAN_PROMOTION_SCAN_NOW_BANNER_SHOWN_FOR_SCAN_APP, "Scan:Scan Promotion:Scan Now Banner Shown For Scan App") \
  X(SCAN_SCAN_PROMOTION_SCAN_BANNER_SCAN_APP_LAUNCHED, "Scan:Scan Promotion:Scan Banner Scan App Launched") \
  X(SCAN_SCAN_PROMOTION_SCAN_NOW_BANNER_SHOWN_FOR_SCAN_COMPONENT, "Scan:Scan Promotion:Scan Now Banner Shown For Scan Component") \
  X(SCAN_SCAN_PROMOTION_SCAN_BANNER_SCAN_COMPONENT_LAUNCHED, "Scan:Scan Promotion:Scan Banner Scan Component Launched") \
  X(SCAN_SCAN_PROMOTION_SCAN_NOW_BANNER_CLOSED_WHEN_SCAN_APP_INSTALLED, "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Installed") \
  X(SCAN_SCAN_PROMOTION_SCAN_NOW_BANNER_CLOSED_WHEN_SCAN_APP_NOT_INSTALLED, "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Not Installed") \
  /* Signature type values */ \
  X(SIGNATURE_TYPE_VECTOR, "Vector Signature") \
  X(SIGNATURE_TYPE_IMAGE, "Image Signature") \
  X(SIGNATURE_TYPE_NONE, "No Signature") \
  /* Viewer session and night mode */ \
  X(VIEWER_MODE_SESSION, "Viewer Mode Session") \
  X(NIGHT_MODE_DURING_DOC_OPEN, "Night mode during doc open") \
  X(NIGHT_MODE_ON, "On") \
  X(NIGHT_MODE_OFF, "Off") \
  /* Document-picker provider values */ \
  X(PROVIDER_ICLOUD, "iCloud") \
  X(PROVIDER_BOX, "Box") \
  X(PROVIDER_ONEDRIVE, "OneDrive") \
  X(PROVIDER_UNKNOWN, "Unknown") \
  /* Search-ad attribution */ \
  X(SEARCH_AD_ATTRIBUTION, "Search Ad Attribution") \
  /* Document type values */ \
  X(DOCUMENT_TYPE_ACROFORM, "Acroform Document") \
  X(DOCUMENT_TYPE_DYNAMIC_XFA, "Dynamic XFA Form Document") \
  X(DOCUMENT_TYPE_STATIC_XFA, "Static XFA Form Document") \
  X(DOCUMENT_TYPE_PORTFOLIO, "Portfolio Document") \
  X(DOCUMENT_TYPE_STANDARD, "Standard Document") \
  /* Document source values */ \
  X(DOCUMENT_SOURCE_DROPBOX, "Dropbox") \
  X(DOCUMENT_SOURCE_LOCAL, "Local") \
  X(DOCUMENT_SOURCE_RECENT, "Recent") \
  X(DOCUMENT_SOURCE_CONNECTOR, "Connector $NAME$") \
  X(DOCUMENT_SOURCE_LANTHOR, "Lanthor") \
  X(DOCUMENT_SOURCE_OUTBOX, "OUTBOX") \
  X(DOCUMENT_SOURCE_DOCPICKER, "DocPicker") \
  /* Document security type values */ \
  X(DOCUMENT_SECURITY_TYPE_NONE, "None") \
  X(DOCUMENT_SECURITY_TYPE_STANDARD_NO_PASSWORD, "Standard : Password Not Required") \
  X(DOCUMENT_SECURITY_TYPE_STANDARD_PASSWORD, "Standard : Password Required") \
  X(DOCUMENT_SECURITY_TYPE_UNKNOWN, "UNKNOWN") \
  /* Document source type key and values */ \
  X(PROP_DOCUMENT_SOURCE_TYPE, "qnl.event.eventInfo.documentSourceType") \
  X(DOCUMENT_SOURCE_TYPE_DOCUMENT_PICKER, "Document Picker") \
  X(DOCUMENT_SOURCE_TYPE_DROPBOX, "Dropbox") \
  X(DOCUMENT_SOURCE_TYPE_DROPBOX_EXTERNAL, "Dropbox External") \
  X(DOCUMENT_SOURCE_TYPE_LOCAL, "Local") \
  X(DOCUMENT_SOURCE_TYPE_ATTACHMENT, "Attachment") \
  X(DOCUMENT_SOURCE_TYPE_ROAMLINK_RECENT, "Roamlink Recent") \
  /* Share via native activity */ \
  X(SHARE_VIA_NATIVE_ACTIVITY, "Share via Native Activity") \
  X(SHARE_PDF_FILE, "PDF") \
  X(SHARE_NON_PDF_FILE, "Non-PDF") \
  X(SHARE_FILE_URL, "File") \
  X(SHARE_LINK_URL, "Public Link") \
  /* Authentication status values */ \
  X(AUTH_STATUS_SIGNED_IN, "Signed In") \
  X(AUTH_STATUS_SIGNED_OUT, "Signed Out") \
  /* Upload button and location values */ \
  X(UPLOAD_BUTTON_TAPPED, "Upload Button Tapped") \
  X(UPLOAD_BUTTON_LOCATION_FILE_BROWSER, "File Browser") \
  X(UPLOAD_BUTTON_LOCATION_VIEWER_PDF, "Viewer PDF") \
  X(UPLOAD_BUTTON_LOCATION_VIEWER_NONPDF, "Viewer NONPDF") \
  /* Viewer actions */ \
  X(SCRUBBER_GOTO_PAGE_CANCELED, "Scrubber:Goto Page Canceled") \
  X(SCRUBBER_GOTO_PAGE_NAVIGATED, "Scrubber:Goto Page Navigated") \
  X(REFLOW_MODE_EXIT, "Reflow:Mode Exit") \
  X(BOOKMARK_OPENED, "Bookmark:Opened") \
  X(BOOKMARK_NAVIGATED, "Bookmark:Navigated") \
  X(PRINT, "Print") \
  X(NIGHT_MODE_TOGGLED, "Night Mode:Toggled") \
  X(EDIT_PDF_EDITING_OUTSIDE_EDIT_MODE, "Edit PDF:Editing:Outside Edit Mode") \
  /* Forced sign-out */ \
  X(USER_FORCIBLY_SIGNED_OUT_FROM_DROPBOX, "User forcibly signed out from Dropbox") \
  X(USER_FORCIBLY_SIGNED_OUT_FROM_ZEFIRA, "User forcibly signed out from Zefira") \
  /* Search-ad attribution dictionary keys */ \
  X(searchAdAttributionVersion, "Version3.1") \
  X(searchAdAttributionConversionDate, "iad-conversion-date") \
  X(searchAdAttributionClickDate, "iad-click-date") \
  X(searchAdAttributionAdGroupID, "iad-adgroup-id") \
  X(searchAdAttributionKeyword, "iad-keyword") \
  /* Visitor identifier type */ \
  X(BRIGHTREACH_VISITOR_IDENTIFIER_TYPE_QUENDAL_GUID, "Quendal GUID") \
  /* Sign-up and sign-in (SUSI) */ \
  X(SUSI_FAILURE_KEY, "qnl.event.context.susifailure") \
  X(SUSI_SIGN_IN_FACEBOOK, "SUSI:Sign-In:Facebook Sign-In Button Tapped") \
  X(SUSI_SIGN_IN_FACEBOOK_SUCCESS, "SUSI:Sign-In:Facebook Sign-In Success") \
  X(SUSI_SIGN_IN_FACEBOOK_FAILURE, "SUSI:Sign-In:Facebook Sign-In Failure") \
  X(SUSI_SIGN_IN_GOOGLE, "SUSI:Sign-In:Google Sign-In Button Tapped") \
  X(SUSI_SIGN_IN_GOOGLE_SUCCESS, "SUSI:Sign-In:Google Sign-In Success") \
  X(SUSI_SIGN_IN_GOOGLE_FAILURE, "SUSI:Sign-In:Google Sign-In Failure") \
  X(SUSI_SIGN_UP_QUENDAL, "SUSI:Sign-Up:Quendal Sign-Up Button Tapped") \
  X(SUSI_SIGN_UP_QUENDAL_SUCCESS, "SUSI:Sign-Up:Quendal Sign-Up Success") \
  X(SUSI_SIGN_UP_QUENDAL_FAILURE, "SUSI:Sign-Up:Quendal Sign-Up Failure") \
  X(SUSI_SIGN_IN_QUENDAL, "SUSI:Sign-In:Quendal Sign-In Button Tapped") \
  X(SUSI_SIGN_IN_QUENDAL_SUCCESS, "SUSI:Sign-In:Quendal Sign-In Success") \
  X(SUSI_SIGN_IN_QUENDAL_FAILURE, "SUSI:Sign-In:Quendal Sign-In Failure") \
  X(SUSI_SIGN_OUT, "SUSI:Sign-Out Button Tapped") \
  X(SUSI_SIGN_OUT_SUCCESS, "SUSI:Sign-Out Success") \
  X(SUSI_SOURCE_QUENDAL, "Quendal") \
  X(SUSI_SOURCE_FACEBOOK, "Facebook") \
  X(SUSI_SOURCE_GOOGLE, "Google") \
  /* Data protection */ \
  X(IOS_DATA_PROTECTION, "iOS Data Protection") \
  X(IOS_DATA_PROTECTION_KEY, "qnl.event.context.ios_data_protection") \
  X(IOS_DATA_PROTECTION_ON, "ON") \
  X(IOS_DATA_PROTECTION_OFF, "OFF")
// clang-format on
