/*
 * Answers the desktop shell's search calls over D-Bus from a SearchIndex. Export registers the
 * object with a plain pointer to the provider, and HandleMethodCall then unpacks each call, asks
 * the matching member and sends one reply. Result sets travel as lists of identifiers, which come
 * back in later calls to narrow a search, to fetch what a result shows or to activate it.
 * Activation and launching go to the callbacks given to the constructor. Unexport ends the
 * registration, and has to run before the provider is gone.
 */
#include "platform/search/search_provider.h"

#include <algorithm>
#include <set>
#include <utility>

namespace platform::search {

namespace {

constexpr char kSearchProviderIntrospection[] = R"(
<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)";

// Parsed once and kept for the life of the process. The interface needs a reference of its own,
// because releasing the node drops the node's.
GDBusInterfaceInfo* SearchProviderInterfaceInfo() {
  static GDBusInterfaceInfo* info = [] {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSearchProviderIntrospection, nullptr);
    GDBusInterfaceInfo* interface = g_dbus_interface_info_ref(node->interfaces[0]);
    g_dbus_node_info_unref(node);
    return interface;
  }();
  return info;
}

std::vector<std::string> Strings(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  // The iterator takes no reference to array, and "&s" lends pointers into it, so the caller keeps
  // array alive through the call. The strings returned are copies.
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

GVariant* StringArray(const std::vector<std::string>& strings) {
  GVariantBuilder builder;
  // With the type given here, an empty list still makes a valid empty array. The result is a
  // floating reference, which the reply tuple takes over.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& text : strings) g_variant_builder_add(&builder, "s", text.c_str());
  return g_variant_builder_end(&builder);
}

// The picture of a result: its own thumbnail, else its media type's icon.
GVariant* SerializedIcon(const SearchableItem& item) {
  GIcon* icon = nullptr;
  // A thumbnail that is present but empty counts as none.
  if (item.thumbnailData && !item.thumbnailData->empty()) {
    // g_bytes_new copies the picture and the icon holds its own reference to the bytes, so the
    // icon does not depend on item.
    GBytes* bytes = g_bytes_new(item.thumbnailData->data(), item.thumbnailData->size());
    icon = g_bytes_icon_new(bytes);
    g_bytes_unref(bytes);
  } else {
    // Without a media type the icon is that of application/octet-stream, the type for unspecified
    // binary data.
    icon = g_content_type_get_icon(item.contentType.empty() ? "application/octet-stream" : item.contentType.c_str());
  }
  // May be null, in which case ResultMetas leaves the icon out and still lists the result.
  GVariant* serialized = icon ? g_icon_serialize(icon) : nullptr;
  if (icon) g_object_unref(icon);
  return serialized;
}

}  // namespace

SearchProvider::SearchProvider(std::shared_ptr<SearchIndex> index, Activate activate, LaunchSearch launch_search)
    : index_(std::move(index)), activate_(std::move(activate)), launch_search_(std::move(launch_search)) {}

// The bus connection holds a bare pointer to this object, so the registration must end before the
// object does.
SearchProvider::~SearchProvider() { Unexport(); }

bool SearchProvider::Export(GDBusConnection* connection, const std::string& object_path, std::string* error) {
  // A provider is exported in one place at a time: the earlier registration goes first, even when
  // the new one then fails.
  Unexport();
  if (!connection) {
    if (error) *error = "no bus connection";
    return false;
  }
  // Only method calls have a handler; the interface declares no properties, so the getter and
  // setter are null.
  static const GDBusInterfaceVTable vtable = {&SearchProvider::HandleMethodCall, nullptr, nullptr, {}};
  GError* failure = nullptr;
  // GLib runs the handler in the thread-default main context of the thread that calls Export. No
  // destroy function is passed, as the registration does not own the provider.
  registration_ = g_dbus_connection_register_object(connection, object_path.c_str(), SearchProviderInterfaceInfo(),
                                                    &vtable, this, nullptr, &failure);
  // Zero is GLib's sign of failure. connection_ is set only after success, so a failed export
  // leaves Unexport nothing to undo.
  if (registration_ == 0) {
    if (error) *error = failure ? failure->message : "the object could not be exported";
    if (failure) g_error_free(failure);
    return false;
  }
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return true;
}

void SearchProvider::Unexport() {
  // The registration id has meaning only on its connection, so the object is unregistered before
  // that reference is dropped. Both members are cleared afterwards, which lets Export and the
  // destructor call this at any time.
  if (connection_ && registration_) g_dbus_connection_unregister_object(connection_, registration_);
  if (connection_) g_object_unref(connection_);
  connection_ = nullptr;
  registration_ = 0;
}

std::vector<std::string> SearchProvider::InitialResultSet(const std::vector<std::string>& terms) const {
  return index_ ? index_->search(terms, kMaxSearchResults) : std::vector<std::string>();
}

std::vector<std::string> SearchProvider::SubsearchResultSet(const std::vector<std::string>& previous,
                                                            const std::vector<std::string>& terms) const {
  if (!index_) return {};
  // Searched without a limit, since an identifier in previous may lie beyond the first
  // kMaxSearchResults matches for the new terms. The cap applies to what is kept instead.
  const std::vector<std::string> found = index_->search(terms);
  // The set serves only for lookup. The loop walks previous, so the results keep the order the
  // caller gave: previous {c, a, b} with found {a, c} gives {c, a}.
  const std::set<std::string> still(found.begin(), found.end());
  std::vector<std::string> kept;
  for (const std::string& identifier : previous)
    if (still.count(identifier) && kept.size() < kMaxSearchResults) kept.push_back(identifier);
  return kept;
}

GVariant* SearchProvider::ResultMetas(const std::vector<std::string>& identifiers) const {
  GVariantBuilder metas;
  g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
  for (const std::string& identifier : identifiers) {
    const std::optional<SearchableItem> item = index_ ? index_->item(identifier) : std::nullopt;
    // An identifier that the index does not hold is passed over, so the reply can be shorter than
    // the list asked for.
    if (!item) continue;
    GVariantBuilder meta;
    g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
    // The new strings are floating, and the builder takes them over, so they are not released
    // here.
    g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(identifier.c_str()));
    g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(item->title.c_str()));
    g_variant_builder_add(&meta, "{sv}", "description", g_variant_new_string(item->contentDescription.c_str()));
    if (GVariant* icon = SerializedIcon(*item)) {
      // Held as a full reference whether or not it came floating, so that
      // the builder's reference is its own.
      g_variant_take_ref(icon);
      g_variant_builder_add(&meta, "{sv}", "icon", icon);
      g_variant_unref(icon);
    }
    g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
  }
  return g_variant_builder_end(&metas);
}

void SearchProvider::HandleMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method_name, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer user_data) {
  // The pointer that Export registered as user data.
  auto* self = static_cast<SearchProvider*>(user_data);
  const std::string method = method_name;
  // GDBus checks the arguments against the introspection data before it calls the handler, so the
  // branches can take them by position.
  if (method == "GetInitialResultSet") {
    // A child value comes as a full reference, so it is released once Strings has copied its
    // contents.
    GVariant* terms = g_variant_get_child_value(parameters, 0);
    GVariant* results = StringArray(self->InitialResultSet(Strings(terms)));
    g_variant_unref(terms);
    // The tuple takes over the floating results and the reply takes over the tuple, so neither is
    // released here.
    g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&results, 1));
  } else if (method == "GetSubsearchResultSet") {
    GVariant* previous = g_variant_get_child_value(parameters, 0);
    GVariant* terms = g_variant_get_child_value(parameters, 1);
    GVariant* results = StringArray(self->SubsearchResultSet(Strings(previous), Strings(terms)));
    g_variant_unref(previous);
    g_variant_unref(terms);
    g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&results, 1));
  } else if (method == "GetResultMetas") {
    GVariant* identifiers = g_variant_get_child_value(parameters, 0);
    GVariant* metas = self->ResultMetas(Strings(identifiers));
    g_variant_unref(identifiers);
    g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&metas, 1));
  } else if (method == "ActivateResult") {
    const gchar* identifier = nullptr;
    GVariant* terms = g_variant_get_child_value(parameters, 1);
    g_variant_get_child(parameters, 0, "&s", &identifier);
    // identifier points into parameters, which belong to the invocation, and replying gives the
    // invocation up. So the text and the terms are copied before the reply, for the callback that
    // runs after it.
    const std::string picked = identifier ? identifier : "";
    const std::vector<std::string> words = Strings(terms);
    g_variant_unref(terms);
    // Answered first: the desktop waits for no document to open.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->activate_) self->activate_(picked, words);
  } else if (method == "LaunchSearch") {
    GVariant* terms = g_variant_get_child_value(parameters, 0);
    const std::vector<std::string> words = Strings(terms);
    g_variant_unref(terms);
    // The reply goes out before the callback here as well, with the terms already copied.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->launch_search_) self->launch_search_(words);
  } else {
    // An invocation has to be answered on every path, or the caller would wait until its call
    // times out.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No such method");
  }
}

}  // namespace platform::search
