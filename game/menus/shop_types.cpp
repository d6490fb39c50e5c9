/*
 * Gathers the registrations of the shop's components behind one function, so a caller needs only
 * that function and none of the component headers.
 */
#include "game/menus/shop_types.h"

#include "game/menus/character_holder.h"
#include "game/menus/convert_resources.h"
#include "game/menus/main_menu_chracter_choose.h"
#include "game/menus/main_menu_shop_items.h"
#include "game/menus/main_menu_update_coins.h"
#include "game/menus/open_topup.h"
#include "game/menus/recharge_kelp_bucks.h"
#include "game/menus/s_character_preview.h"
#include "game/menus/s_inventory_script.h"
#include "game/menus/s_shop_manager.h"
#include "game/menus/s_shop_purchcase.h"
#include "game/menus/shop_preview_animation.h"

namespace kelp {

// Each class describes its own fields in its static Register, as ShopPreviewAnimation does with
// controller, clip and pause. A new component needs its include above and its call here.
void RegisterShopTypes(Registry& r) {
    MainMenu_ChracterChoose::Register(r);
    s_ShopPurchcase::Register(r);
    s_CharacterPreview::Register(r);
    s_ShopManager::Register(r);
    MainMenuUpdateCoins::Register(r);
    CharacterHolder::Register(r);
    S_InventoryScript::Register(r);
    ShopPreviewAnimation::Register(r);
    ConvertResources::Register(r);
    MainMenuShopItems::Register(r);
    RechargeKelpBucks::Register(r);
    OpenTopup::Register(r);
}

}  // namespace kelp
