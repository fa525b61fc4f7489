import { titledPage } from '@/components/TitledPage';

export default titledPage('通知中心');
